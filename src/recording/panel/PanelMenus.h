#pragma once

#include <QList>
#include <QString>

#include <optional>

class QComboBox;
class QWidget;

// The panel's pop-up menus: combo boxes as wide as their longest item where
// the row has room, whose items carry a key (the identity of what they
// select). Where it has not (long device names in the fixed-width panel),
// the button shows its item shortened with "…", the whole text as its
// tooltip, and the open list shows every item whole.
namespace PanelMenus {

struct Item {
    QString text;
    QString key;
    friend bool operator==(const Item &, const Item &) = default;
};

// A menu as wide as its longest item, within the room its row leaves, or
// exactly `fixedWidth` wide.
QComboBox *make(const QString &objectName, QWidget *parent, std::optional<int> fixedWidth = std::nullopt);
// Shows `items`, rebuilt only when they changed, with the item of
// `selected` chosen, or none. Emits nothing.
void sync(QComboBox *menu, const QList<Item> &items, const std::optional<QString> &selected);
// The key of the item at `index`.
QString keyAt(const QComboBox *menu, int index);
// Dims a menu that is off to 45 % opacity and stops its input.
void setOn(QComboBox *menu, bool on);

}  // namespace PanelMenus
