/*
 * Draws a random but repeatable page once, then cuts screen-like frames and the matching ideal
 * stitch out of it. The constructor renders the scrolling content and the fixed bars and button
 * into separate images at the final pixel scale, and later calls only read them.
 * offsetsFromTravels() gives the scroll positions, frame() lays the fixed parts over the content
 * at one position, and groundTruth() joins slices of those same frames. Layout is in points under
 * a scaled painter, while offsets and slices are in pixels.
 */
#include "SyntheticPage.h"

#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

constexpr const char *kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char *kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The order and number of words shape every page drawn from a seed. Some draws below use the
// literal 47 as the last index, so it has to follow the size of this array.
const std::array<const char *, 48> kWords = {
    "scroll", "capture", "frame", "page",   "stitch", "seam",    "header", "footer", "pixel",  "travel",
    "motion", "content", "band",  "sticky", "image",  "picture", "rule",   "row",    "window", "display",
    "the",    "a",       "of",    "and",    "to",     "in",      "is",     "for",    "with",   "on",
    "quick",  "brown",   "fox",   "jumps",  "over",   "lazy",    "dog",    "lorem",  "ipsum",  "dolor",
    "sit",    "amet",    "linux", "qt",     "luma",   "grid",    "cell",   "offset"};

int pxOf(double points, double scale) {
    return int(std::lround(points * scale));
}

}  // namespace

// The static initialiser runs once per process and later calls return its result. Only the regular
// face decides that result; a missing bold file does not make it false.
bool SyntheticPage::loadFont() {
    static const bool loaded = [] {
        const int regular = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        QFontDatabase::addApplicationFont(QString::fromLatin1(kBoldFontFile));
        return regular >= 0;
    }();
    return loaded;
}

QString SyntheticPage::fontFamily() {
    return QStringLiteral("DejaVu Sans");
}

// The order matters: renderBands() takes its width from the content image and places the button by
// the frame and footer heights. The result of loadFont() is not checked here, so a test that
// depends on the exact font has to ask for it first.
SyntheticPage::SyntheticPage(const SyntheticPageSpec &spec) : m_spec(spec) {
    loadFont();
    m_frameHeight = pxOf(spec.viewportHeight, spec.scale);
    m_headerPx = pxOf(spec.headerHeight, spec.scale);
    m_footerPx = pxOf(spec.footerHeight, spec.scale);
    renderContent();
    renderBands();
}

// Stacks random blocks from the top, with y as the running position in points. Each block draws
// from the same generator, so adding, removing or moving one draw changes everything below it on
// the page.
void SyntheticPage::renderContent() {
    const double s = m_spec.scale;
    const int w = m_spec.width;
    m_content = QImage(pxOf(w, s), pxOf(m_spec.contentHeight, s), QImage::Format_ARGB32_Premultiplied);
    m_content.fill(Qt::white);
    QPainter p(&m_content);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(s, s);
    std::mt19937 rng(m_spec.seed);
    // The standard fixes the numbers mt19937 gives but not how this distribution maps them, so a
    // seed may give another page under a different standard library.
    auto uniform = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

    QFont body(fontFamily());
    body.setPixelSize(14);
    QFont heading(fontFamily());
    heading.setPixelSize(22);
    heading.setBold(true);
    QFont small(fontFamily());
    small.setPixelSize(12);

    const int margin = 16;
    int y = 12;
    bool repeatedDone = m_spec.repeatedRows <= 0;
    int blockIndex = 0;
    while (y < m_spec.contentHeight - 40) {
        // Four in ten blocks are paragraphs, two in ten pictures, and headings, rules, gaps and
        // lists one in ten each. The value 100 matches no branch and so falls through to the
        // identical rows at the end.
        int kind = uniform(0, 9);
        // The repeated block comes once, a little way down the page.
        if (!repeatedDone && blockIndex >= 3) kind = 100;
        ++blockIndex;
        if (kind <= 3) {  // paragraph
            p.setFont(body);
            p.setPen(QColor(30, 30, 30));
            const int lines = uniform(2, 7);
            for (int l = 0; l < lines && y < m_spec.contentHeight - 30; ++l) {
                QString line;
                // The limit counts characters, not width: words are added until it is reached, and
                // whatever runs past the page's edge is clipped.
                const int limit = uniform(28, 60);
                while (line.size() < limit) line += QLatin1String(kWords[uniform(0, int(kWords.size()) - 1)]) + ' ';
                p.drawText(QPointF(margin, y + 14), line.trimmed());
                y += 20;
            }
            y += 10;
        } else if (kind == 4) {  // heading
            p.setFont(heading);
            p.setPen(QColor(20, 40, 110));
            p.drawText(QPointF(margin, y + 24),
                       QStringLiteral("Section %1 %2").arg(blockIndex).arg(kWords[uniform(0, 47)]));
            y += 38;
        } else if (kind == 5 || kind == 6) {  // picture
            const int ih = uniform(80, 200);
            // The circles below are up to 50 points across and must fit inside the picture, so a
            // page needs a width of at least 150 to keep these random ranges valid.
            const int iw = uniform(w / 3, w - 2 * margin);
            const QRectF r(margin, y, iw, ih);
            QLinearGradient g(r.topLeft(), r.bottomRight());
            g.setColorAt(0, QColor::fromHsv(uniform(0, 359), 160, 220));
            g.setColorAt(1, QColor::fromHsv(uniform(0, 359), 200, 120));
            p.fillRect(r, g);
            for (int k = 0; k < 6; ++k) {
                p.setBrush(QColor::fromHsv(uniform(0, 359), uniform(80, 255), uniform(80, 255)));
                p.setPen(Qt::NoPen);
                const int d = uniform(10, 50);
                p.drawEllipse(QRectF(margin + uniform(0, iw - d), y + uniform(0, ih - d), d, d));
            }
            y += ih + 14;
        } else if (kind == 7) {  // rule
            p.setPen(QPen(QColor(180, 180, 180), 1));
            // The half-point offset centres the pen on a row, so at whole scales the line fills
            // full pixel rows instead of smearing over two.
            p.drawLine(QPointF(margin, y + 6.5), QPointF(w - margin, y + 6.5));
            y += 14;
        } else if (kind == 8) {  // empty space
            // The max keeps the range valid when maxBlankGap is below 20. The limit holds for one
            // block; two gaps in a row add up.
            y += uniform(20, std::max(20, m_spec.maxBlankGap));
        } else if (kind == 9) {  // list with bullets
            p.setFont(small);
            p.setPen(QColor(60, 60, 60));
            const int items = uniform(2, 5);
            for (int k = 0; k < items; ++k) {
                p.setBrush(QColor(90, 90, 90));
                p.drawEllipse(QRectF(margin + 2, y + 6, 6, 6));
                p.drawText(QPointF(margin + 16, y + 13),
                           QStringLiteral("%1 %2 %3")
                               .arg(kWords[uniform(0, 47)], kWords[uniform(0, 47)], QString::number(uniform(1, 999))));
                y += 18;
            }
            y += 8;
        } else {  // identical rows
            repeatedDone = true;
            p.setFont(small);
            // Nothing random is drawn here, so the block looks the same when shifted by 30 points,
            // or 60 pixels at scale 2. A count too large for the page is cut off: 120 rows would
            // need 3600 points, so on a 2400-point page they run to the end.
            for (int k = 0; k < m_spec.repeatedRows && y < m_spec.contentHeight - 30; ++k) {
                p.fillRect(QRectF(margin, y, w - 2 * margin, 28), QColor(238, 242, 250));
                p.setPen(QColor(40, 40, 40));
                p.drawText(QPointF(margin + 10, y + 18), QStringLiteral("Same row · same text · 42"));
                p.setPen(QColor(200, 205, 220));
                p.drawLine(QPointF(margin, y + 28.5), QPointF(w - margin, y + 28.5));
                y += 30;
            }
            y += 10;
        }
    }
    // This paints over blocks already drawn rather than adding height, and leaves the bottom 30
    // points for the closing line.
    if (m_spec.blankBeforeEnd > 0)
        p.fillRect(QRectF(0, m_spec.contentHeight - 30 - m_spec.blankBeforeEnd, w, m_spec.blankBeforeEnd), Qt::white);
    // A closing line so the page's end has texture.
    p.setFont(body);
    p.setPen(QColor(30, 30, 30));
    p.drawText(QPointF(margin, m_spec.contentHeight - 12), QStringLiteral("End of page %1").arg(m_spec.seed));
}

void SyntheticPage::renderBands() {
    const double s = m_spec.scale;
    const int wpx = m_content.width();
    auto bar = [&](int heightPt, const QColor &fill, const QString &title) {
        QImage img(wpx, pxOf(heightPt, s), QImage::Format_ARGB32_Premultiplied);
        img.fill(fill);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(s, s);
        QFont f(fontFamily());
        f.setPixelSize(std::max(10, heightPt / 3));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(12, 0, m_spec.width - 24, heightPt), Qt::AlignVCenter | Qt::AlignLeft, title);
        // The dots are translucent but land on an opaque fill, so the bar stays opaque and frame()
        // can copy it without blending.
        p.setBrush(QColor(255, 255, 255, 200));
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 3; ++k) p.drawEllipse(QRectF(m_spec.width - 30 - k * 24, heightPt / 2.0 - 7, 14, 14));
        return img;
    };
    if (m_spec.headerHeight > 0)
        m_header = bar(m_spec.headerHeight, QColor(32, 64, 160), QStringLiteral("Quibra Docs"));
    if (m_spec.footerHeight > 0)
        m_footer = bar(m_spec.footerHeight, QColor(40, 40, 48), QStringLiteral("Accept · Settings"));
    if (m_spec.floatingButton) {
        const int d = 44;
        m_button = QImage(pxOf(d, s), pxOf(d, s), QImage::Format_ARGB32_Premultiplied);
        m_button.fill(Qt::transparent);
        QPainter p(&m_button);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(s, s);
        p.setBrush(QColor(220, 60, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0, 0, d, d));
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(QPointF(d / 2.0, 12), QPointF(d / 2.0, d - 12));
        p.drawLine(QPointF(12, d / 2.0), QPointF(d - 12, d / 2.0));
        m_buttonX = pxOf(m_spec.width - d - 16, s);
        // The button sits 16 points from the right edge and above the footer. At width 540, height
        // 337 and scale 2 with no footer, its corner is at 960, 554.
        m_buttonY = m_frameHeight - m_footerPx - pxOf(d + 16, s);
    }
}

QImage SyntheticPage::frame(int offsetPx) const {
    const int w = m_content.width();
    // The new image is not cleared, so header, band and footer must cover every row between them.
    // That holds for offsets from 0 to maxOffset().
    QImage out(w, m_frameHeight, QImage::Format_RGB32);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(0, m_headerPx), m_content, QRect(0, offsetPx, w, bandPx()));
    if (!m_header.isNull()) p.drawImage(QPoint(0, 0), m_header);
    if (!m_footer.isNull()) p.drawImage(QPoint(0, m_frameHeight - m_footerPx), m_footer);
    if (!m_button.isNull()) {
        // The button's corners are transparent and its edge is antialiased, so it has to blend
        // with the content beneath.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPoint(m_buttonX, m_buttonY), m_button);
    }
    p.end();
    return out;
}

std::vector<QImage> SyntheticPage::frames(const std::vector<int> &offsetsPx) const {
    std::vector<QImage> out;
    out.reserve(offsetsPx.size());
    for (int o : offsetsPx) out.push_back(frame(o));
    return out;
}

// The first slice keeps the header, middle slices add just the rows their travel revealed, and the
// last runs on through the footer. With 300-row frames, a footer of 40 and offsets 0, 100 and 250,
// the slices are 260, 100 and 190 rows, 550 in all. Slices come from whole frames, so a floating
// button inside them shows up again and again, as in a real stitch.
QImage SyntheticPage::groundTruth(const std::vector<int> &offsets, std::optional<int> footerPx) const {
    if (offsets.empty()) return {};
    const int footer = footerPx.value_or(m_footerPx);
    const int h = m_frameHeight;
    struct Slice {
        int frame, y, height;
    };
    std::vector<Slice> slices{{0, 0, h - footer}};
    for (size_t i = 1; i < offsets.size(); ++i) {
        const int travel = offsets[i] - offsets[i - 1];
        const bool last = i + 1 == offsets.size();
        // A travel larger than bandPx() would reach into the header rows, and one larger than h -
        // footer would make y negative.
        const int y = h - footer - travel;
        slices.push_back({int(i), y, last ? h - y : travel});
    }
    int total = 0;
    for (const Slice &s : slices) total += s.height;
    QImage out(m_content.width(), total, QImage::Format_ARGB32_Premultiplied);
    int y = 0;
    for (const Slice &s : slices) {
        const QImage f = frame(offsets[size_t(s.frame)]);
        for (int r = 0; r < s.height; ++r) {
            const auto *from = reinterpret_cast<const uint32_t *>(f.constScanLine(s.y + r));
            auto *to = reinterpret_cast<uint32_t *>(out.scanLine(y + r));
            // RGB32 leaves the top byte unused; setting it makes the pixel opaque, and an opaque
            // pixel is the same premultiplied or not.
            for (int x = 0; x < f.width(); ++x) to[x] = from[x] | 0xff000000u;
        }
        y += s.height;
    }
    return out;
}

// Cycles through travels, which must not be empty and must move forward, or the loop would not
// end. Content no taller than the band gives the single offset 0. With a limit of 3280, steps of
// 401 reach 3208 and the remaining 72 make a last step to 3280.
std::vector<int> SyntheticPage::offsetsFromTravels(const std::vector<int> &travels, bool toBottom) const {
    std::vector<int> out{0};
    const int limit = maxOffset();
    for (size_t i = 0; out.back() < limit; ++i) {
        const int t = travels[i % travels.size()];
        const int next = out.back() + t;
        if (next >= limit) {
            // A last step of a few rows would be dropped as noise by the
            // stitcher; only land on the bottom with a real step.
            if (toBottom && limit - out.back() >= 16) out.push_back(limit);
            break;
        }
        out.push_back(next);
    }
    return out;
}
