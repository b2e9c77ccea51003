#pragma once

// Whether texts read on what is painted behind them: WCAG's contrast of the
// text's colour (its palette's role for the widget, as Fusion paints it) on
// the colour most of the widget's own pixels have in a grab of its window.
// One fault line per text below 4.5:1, and one for each known text that is
// not on screen (a check of nothing passes nothing).

#include "testing/LayoutCheck.h"
#include "ui/PaintKit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>

namespace ContrastCheck {

// The colour most pixels of `rect` (device-independent, in `picture`'s
// window) have: colours are counted in bins of 16 levels a channel, so a
// gradient face counts as one colour, and the bin with most pixels gives
// their average.
inline QColor dominantColour(const QImage &picture, const QRect &rect) {
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels = QRect(QPoint(qRound(rect.x() * ratio), qRound(rect.y() * ratio)),
                               QSize(qRound(rect.width() * ratio), qRound(rect.height() * ratio)))
                             .intersected(picture.rect());
    struct Bin {
        int count = 0;
        qint64 r = 0, g = 0, b = 0;
    };
    QHash<int, Bin> bins;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            Bin &bin = bins[(qRed(p) >> 4) << 8 | (qGreen(p) >> 4) << 4 | qBlue(p) >> 4];
            ++bin.count;
            bin.r += qRed(p);
            bin.g += qGreen(p);
            bin.b += qBlue(p);
        }
    }
    Bin best;
    for (const Bin &bin : bins)
        if (bin.count > best.count) best = bin;
    if (best.count == 0) return QColor(Qt::black);
    return QColor(int(best.r / best.count), int(best.g / best.count), int(best.b / best.count));
}

// The text a widget shows and the colour Fusion draws it in.
inline bool textOf(const QWidget *widget, QString *text, QColor *colour) {
    const QPalette &palette = widget->palette();
    const QPalette::ColorGroup group = widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        *text = label->text();
        *colour = palette.color(group, label->foregroundRole());
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        *text = button->text();
        *colour = palette.color(group, QPalette::ButtonText);
    } else if (const auto *combo = qobject_cast<const QComboBox *>(widget)) {
        *text = combo->currentText();
        *colour = palette.color(group, QPalette::ButtonText);
    } else {
        return false;
    }
    text->remove(QLatin1Char('&'));
    return !text->isEmpty();
}

// Faults for `known` texts shown below `window` (grabbed as `picture`).
inline QStringList lowContrast(const QWidget *window, const QImage &picture, const QStringList &known) {
    QStringList faults;
    QStringList found;
    for (const QWidget *widget : LayoutCheck::shownControls(window)) {
        QString text;
        QColor colour;
        if (!textOf(widget, &text, &colour) || !known.contains(text)) continue;
        found << text;
        const QRect rect = LayoutCheck::rectIn(widget, window);
        const QColor behind = dominantColour(picture, rect);
        const qreal ratio = PaintKit::contrastRatio(colour, behind);
        if (ratio < PaintKit::kReadableContrast) {
            faults << QStringLiteral("\"%1\" at %5,%6 %7x%8: %2 on %3, contrast %4:1")
                          .arg(text, colour.name(QColor::HexArgb), behind.name())
                          .arg(ratio, 0, 'f', 2)
                          .arg(rect.x())
                          .arg(rect.y())
                          .arg(rect.width())
                          .arg(rect.height());
        }
    }
    for (const QString &text : known) {
        if (!found.contains(text)) faults << QStringLiteral("\"%1\": not on screen").arg(text);
    }
    return faults;
}

}  // namespace ContrastCheck
