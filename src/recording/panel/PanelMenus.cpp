#include "recording/panel/PanelMenus.h"

#include <QAbstractItemView>
#include <QStyle>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// A combo box whose button shows its text elided at the end ("Sine
// source at 44…") instead of cut off; the list shows the whole texts.
class ElidingComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent *) override {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Esc in an open list belongs to the list: it closes the list and nothing
// else. Without this, the list closes on the key's shortcut check and the
// window's own Esc shortcut (which closes the panel) then fires as well.
class EscapeStaysInList : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The full text of the chosen item as the button's tooltip.
void updateToolTip(QComboBox *menu) {
    menu->setToolTip(menu->currentText());
}

}  // namespace

namespace PanelMenus {

namespace {
constexpr int kMinimumWidth = 64;
}  // namespace

QComboBox *make(const QString &objectName, QWidget *parent, std::optional<int> fixedWidth) {
    auto *menu = new ElidingComboBox(parent);
    QObject::connect(menu, &QComboBox::currentIndexChanged, menu, [menu] { updateToolTip(menu); });
    menu->setObjectName(objectName);
    menu->view()->installEventFilter(new EscapeStaysInList(menu));
    menu->setFocusPolicy(Qt::NoFocus);
    menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    menu->setMinimumContentsLength(4);
    // Shortens what does not fit with "…" (the tooltip holds it whole).
    menu->setProperty("elidesText", true);
    if (fixedWidth) {
        menu->setFixedWidth(*fixedWidth);
    } else {
        // A menu sized to its contents would otherwise not give way: a row
        // short of room shrinks it down to a few letters and the arrow.
        menu->setMinimumWidth(kMinimumWidth);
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
        int widest = 0;
        for (int i = 0; i < items.size(); ++i) {
            menu->addItem(items[i].text, items[i].key);
            menu->setItemData(i, items[i].text, Qt::ToolTipRole);
            widest = std::max(widest, menu->view()->fontMetrics().horizontalAdvance(items[i].text));
        }
        // The list is as wide as its longest text, even when the button is
        // narrower.
        menu->view()->setMinimumWidth(widest + 2 * menu->view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                                      24);
    }
    int index = -1;
    for (int i = 0; selected && i < items.size(); ++i) {
        if (items[i].key == *selected) {
            index = i;
            break;
        }
    }
    if (menu->currentIndex() != index) menu->setCurrentIndex(index);
    updateToolTip(menu);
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
