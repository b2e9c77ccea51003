#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QString>

#include <vector>

// Images of known text for recognition tests, drawn with DejaVu Sans (the
// font the test machines install) so the results do not depend on the
// desktop's default font.
namespace TextImages {

struct Line {
    QString text;
    int pixelSize = 20;
    QPoint at;  // top-left corner of the line's box
};

inline QFont dejaVu(int pixelSize) {
    static const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QFont font(families.isEmpty() ? QStringLiteral("DejaVu Sans") : families.first());
    font.setPixelSize(pixelSize);
    return font;
}

// `lines` drawn in `ink` on `paper`; each line's box (the font's ascent to
// descent over the text's advance) is stored in `boxes` when given.
inline QImage render(QSize size, const std::vector<Line> &lines, QColor paper = Qt::white, QColor ink = Qt::black,
                     std::vector<QRect> *boxes = nullptr) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(paper);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ink);
    for (const Line &line : lines) {
        const QFont font = dejaVu(line.pixelSize);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        painter.drawText(line.at + QPoint(0, metrics.ascent()), line.text);
        if (boxes) boxes->push_back(QRect(line.at, QSize(metrics.horizontalAdvance(line.text), metrics.height())));
    }
    return image;
}

}  // namespace TextImages
