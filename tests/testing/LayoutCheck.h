#pragma once

// Checks of a window's layout as it stands on screen, for the screenshot
// tests: key widgets inside the window and clear of each other, and no text
// cut off. Each check returns one line per fault (empty when all is well),
// so a test shows every fault at once:
//
//     const QStringList faults = LayoutCheck::outside(window, keys) + LayoutCheck::clippedTexts(window);
//     QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
//
// Geometry means something only where a window manager has placed and sized
// the window: run these under the test session's X server (label x11).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace LayoutCheck {

// Where `widget` lies in `window`'s coordinates.
inline QRect rectIn(const QWidget *widget, const QWidget *window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// A name for a fault line: the object name, else the class and its text.
inline QString describe(const QWidget *widget) {
    if (!widget->objectName().isEmpty()) return widget->objectName();
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) text = label->text();
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) text = button->text();
    const QString name = QString::fromLatin1(widget->metaObject()->className());
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text.left(40));
}

// Each widget shown, not empty, and wholly inside the window.
inline QStringList outside(const QWidget *window, const QList<const QWidget *> &widgets) {
    QStringList faults;
    for (const QWidget *widget : widgets) {
        if (!widget || !widget->isVisibleTo(window)) {
            faults << QStringLiteral("%1: not shown").arg(widget ? describe(widget) : QStringLiteral("(missing)"));
            continue;
        }
        const QRect rect = rectIn(widget, window);
        if (rect.isEmpty()) {
            faults << QStringLiteral("%1: empty").arg(describe(widget));
        } else if (!window->rect().contains(rect)) {
            faults << QStringLiteral("%1: at %2,%3 %4x%5, outside the %6x%7 window")
                          .arg(describe(widget))
                          .arg(rect.x())
                          .arg(rect.y())
                          .arg(rect.width())
                          .arg(rect.height())
                          .arg(window->width())
                          .arg(window->height());
        }
    }
    return faults;
}

// No two of the widgets share a pixel (one inside the other does not count).
inline QStringList overlapping(const QWidget *window, const QList<const QWidget *> &widgets) {
    QStringList faults;
    for (qsizetype i = 0; i < widgets.size(); ++i) {
        for (qsizetype j = i + 1; j < widgets.size(); ++j) {
            const QWidget *a = widgets[i];
            const QWidget *b = widgets[j];
            if (!a || !b || !a->isVisibleTo(window) || !b->isVisibleTo(window)) continue;
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            if (rectIn(a, window).intersects(rectIn(b, window)))
                faults << QStringLiteral("%1 overlaps %2").arg(describe(a), describe(b));
        }
    }
    return faults;
}

// The controls the user reads or clicks below `root`, as shown: labels,
// buttons and whatever else has no shown widgets inside it, the frames of
// scroll areas aside.
inline QList<const QWidget *> shownControls(const QWidget *root) {
    QList<const QWidget *> controls;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(root->window()) || widget->isWindow()) continue;
        if (qobject_cast<const QLabel *>(widget) || qobject_cast<const QAbstractButton *>(widget) ||
            qobject_cast<const QComboBox *>(widget)) {
            controls << widget;
        }
    }
    return controls;
}

// The fault of a label whose text does not fit its contents rectangle, or
// an empty text when it fits. Plain text is measured with the label's font
// metrics; rich text with the document the label lays out.
inline QString labelClipping(const QLabel *label) {
    const QString text = label->text();
    if (text.isEmpty()) return {};
    const int margin = label->margin() * 2 + qMax(label->indent(), 0);
    const QRect room = label->contentsRect().adjusted(0, 0, -margin, -label->margin() * 2);
    QSize needed;
    const bool rich =
        label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        if (label->wordWrap()) document.setTextWidth(room.width());
        needed = QSize(int(std::ceil(label->wordWrap() ? 0 : document.idealWidth())),
                       int(std::ceil(document.size().height())));
    } else {
        const QFontMetrics metrics(label->font());
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        needed =
            metrics.boundingRect(QRect(0, 0, label->wordWrap() ? room.width() : 100000, 100000), flags, text).size();
    }
    if (needed.width() <= room.width() && needed.height() <= room.height()) return {};
    return QStringLiteral("%1: text needs %2x%3, has %4x%5")
        .arg(describe(label))
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

// The fault of a drop-down too narrow for one of its entries (each can be
// the one shown), or an empty text when all fit: the entry's text and icon
// must fit the field the style draws the shown entry in (the text is cut,
// not elided, when it is wider).
inline QString comboClipping(const QComboBox *combo) {
    const QFontMetrics metrics(combo->font());
    // A menu that shortens its item with "…" where its row has no more room
    // must say so (its tooltip holds the item whole) and open a list that
    // shows every item whole.
    if (combo->property("elidesText").toBool()) {
        const QString current = combo->currentText();
        if (combo->toolTip() != current)
            return QStringLiteral("%1: tooltip \"%2\" for \"%3\"").arg(describe(combo), combo->toolTip(), current);
        const QFontMetrics listMetrics(combo->view()->font());
        for (int i = 0; i < combo->count(); ++i) {
            const int needed = listMetrics.horizontalAdvance(combo->itemText(i));
            if (needed > combo->view()->minimumWidth())
                return QStringLiteral("%1: its list is %2 wide, \"%3\" needs %4")
                    .arg(describe(combo))
                    .arg(combo->view()->minimumWidth())
                    .arg(combo->itemText(i))
                    .arg(needed);
        }
        return {};
    }
    for (int i = 0; i < combo->count(); ++i) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.currentText = combo->itemText(i);
        option.currentIcon = combo->itemIcon(i);
        option.iconSize = combo->iconSize();
        QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        field.adjust(1, 0, -1, 0);
        if (!option.currentIcon.isNull()) field.setLeft(field.left() + option.iconSize.width() + 4);
        const int needed = metrics.horizontalAdvance(option.currentText);
        if (needed > field.width()) {
            return QStringLiteral("%1: %2 wide, \"%3\" needs %4 in a field of %5")
                .arg(describe(combo))
                .arg(combo->width())
                .arg(option.currentText)
                .arg(needed)
                .arg(field.width());
        }
    }
    return {};
}

// Every shown label below `root` holds its whole text, every drop-down each
// of its entries, and every shown
// button is at least as wide and tall as it asks to be (a squeezed button
// cuts its title off).
inline QStringList clippedTexts(const QWidget *root) {
    QStringList faults;
    for (const QWidget *widget : shownControls(root)) {
        if (const auto *label = qobject_cast<const QLabel *>(widget)) {
            if (const QString fault = labelClipping(label); !fault.isEmpty()) faults << fault;
        } else if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
            if (const QString fault = comboClipping(combo); !fault.isEmpty()) faults << fault;
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            const QSize wanted = button->minimumSizeHint().isValid() ? button->minimumSizeHint() : button->sizeHint();
            if (wanted.isValid() && (button->width() < wanted.width() || button->height() < wanted.height())) {
                faults << QStringLiteral("%1: %2x%3, needs %4x%5")
                              .arg(describe(button))
                              .arg(button->width())
                              .arg(button->height())
                              .arg(wanted.width())
                              .arg(wanted.height());
            }
        }
    }
    return faults;
}

// Shown controls below `root` that share pixels: in a sound layout no two
// labels or buttons lie on each other.
inline QStringList overlappingControls(const QWidget *root) {
    return overlapping(root->window(), shownControls(root));
}

}  // namespace LayoutCheck
