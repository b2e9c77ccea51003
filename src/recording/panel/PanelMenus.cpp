#include "recording/panel/PanelMenus.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QSignalBlocker>

namespace PanelMenus {

QComboBox *make(const QString &objectName, int maxWidth, bool exact, QWidget *parent) {
    auto *menu = new QComboBox(parent);
    menu->setObjectName(objectName);
    menu->setFocusPolicy(Qt::NoFocus);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu->setMinimumContentsLength(4);
    if (exact) {
        menu->setFixedWidth(maxWidth);
    } else {
        menu->setMaximumWidth(maxWidth);
    }
    return menu;
}

void sync(QComboBox *menu, const QList<Item> &items, const std::optional<QString> &selected) {
    const QSignalBlocker blocker(menu);
    bool same = menu->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i) {
        same = menu->itemText(i) == items[i].text && keyAt(menu, i) == items[i].key;
    }
    if (!same) {
        menu->clear();
        for (const Item &item : items) menu->addItem(item.text, item.key);
    }
    int index = -1;
    for (int i = 0; selected && i < items.size(); ++i) {
        if (items[i].key == *selected) {
            index = i;
            break;
        }
    }
    if (menu->currentIndex() != index) menu->setCurrentIndex(index);
}

QString keyAt(const QComboBox *menu, int index) {
    return menu->itemData(index).toString();
}

void setOn(QComboBox *menu, bool on) {
    menu->setEnabled(on);
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(menu->graphicsEffect());
    if (on) {
        if (effect) menu->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(menu);
        menu->setGraphicsEffect(effect);
    }
    effect->setOpacity(0.45);
}

}  // namespace PanelMenus
