#pragma once

#include <QList>
#include <QString>

#include <optional>

class QComboBox;
class QWidget;

// The panel's pop-up menus: plain combo boxes with a width limit, whose
// items carry a key (the identity of what they select).
namespace PanelMenus {

struct Item {
    QString text;
    QString key;
    friend bool operator==(const Item &, const Item &) = default;
};

// A menu at most `maxWidth` wide (exactly, with `exact`).
QComboBox *make(const QString &objectName, int maxWidth, bool exact, QWidget *parent);
// Shows `items`, rebuilt only when they changed, with the item of
// `selected` chosen, or none. Emits nothing.
void sync(QComboBox *menu, const QList<Item> &items, const std::optional<QString> &selected);
// The key of the item at `index`.
QString keyAt(const QComboBox *menu, int index);
// Dims a menu that is off to 45 % opacity and stops its input.
void setOn(QComboBox *menu, bool on);

}  // namespace PanelMenus
