#include "editor/model/TextBoxFitter.h"

#include "editor/model/EditorFont.h"
#include "editor/model/StyleLimits.h"
#include "editor/model/TextBoxLayout.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

// Wider than any line can be, yet inside what QTextLine accepts (about 8.3e6).
constexpr double kUnlimitedWidth = 1.0e6;

}  // namespace

namespace TextBoxFitter {

QString layoutString(const QString &text) {
    QString s = text;
    s.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    s.replace(QChar('\n'), QChar::LineSeparator);
    s.replace(QChar('\r'), QChar::LineSeparator);
    return s;
}

QSizeF layoutText(QTextLayout &layout, std::optional<double> wrapWidth) {
    QTextOption option;
    option.setWrapMode(wrapWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    double width = 0;
    double y = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLeadingIncluded(true);
        // A line is laid out only once it has a width; without wrapping the
        // width merely has to hold any line.
        line.setLineWidth(wrapWidth ? std::max(*wrapWidth, kMinWrapWidth) : kUnlimitedWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        width = std::max(width, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(width, y);
}

QSizeF measureText(const QFont &font, const QString &text, std::optional<double> wrapWidth) {
    return TextBoxLayout(layoutString(text), font, EditorFont::referenceDevice(), wrapWidth).size();
}

void fitTextGeometry(Annotation &annotation, double imageWidth) {
    if (annotation.kind != AnnotationKind::text) return;

    const QString text = annotation.text.isEmpty() ? QStringLiteral("Text") : annotation.text;
    const double fontSize = StyleLimits::fontSize(annotation.style.fontSize);
    const QFont font = EditorFont::font(annotation.style.fontName, fontSize, annotation.style.bold);
    const QFontMetricsF fm = EditorFont::metrics(font);

    double padX, padY;
    if (annotation.style.textPadding) {
        padX = padY = 2.0 * StyleLimits::textPadding(*annotation.style.textPadding);
    } else {
        padX = std::max(0.62 * fontSize, 24.0);
        padY = std::max(0.42 * fontSize, 12.0);
    }

    const double room = imageWidth - annotation.start.x() - 24.0;
    // NaN room (a non-finite start) falls to the minimum like a narrow one.
    const double maxWidth = room >= 80.0 ? std::min(room, 720.0) : 80.0;

    // Past the widest box the natural width no longer matters: a long line
    // is not measured to its end.
    const QString laidOut = layoutString(text);
    const double natural = TextBoxLayout::naturalWidth(laidOut, font, EditorFont::referenceDevice(), maxWidth - padX);
    const double naturalWidth = std::ceil(natural) + padX;
    const double boxWidth = std::min(std::max(naturalWidth, 32.0), maxWidth);

    const QSizeF wrapped =
        TextBoxLayout(laidOut, font, EditorFont::referenceDevice(), std::max(boxWidth - padX, kMinWrapWidth)).size();
    const double wrappedHeight = std::ceil(wrapped.height()) + padY;

    const double lineHeight = std::ceil(fm.ascent() + fm.descent() + fm.leading()) + padY;
    const double boxHeight = std::max(lineHeight, wrappedHeight);

    annotation.end = QPointF(annotation.start.x() + boxWidth, annotation.start.y() + boxHeight);
}

}  // namespace TextBoxFitter
