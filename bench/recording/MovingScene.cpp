/*
 * Computes a scene whose picture depends only on its size, content and tick number, so a second
 * instance stepped as many times arrives at the same picture. advance() moves the state on and
 * hands back the rectangles to repaint, while render() paints the accumulated state whole, so both
 * must settle overlapping repaints alike. code() lays out the tick strip for drawing, and
 * readCode() uses the same layout to read it back.
 */
#include "MovingScene.h"

#include "ocr/SyntheticScreen.h"

#include <QPainter>

MovingScene::MovingScene(const QSize &size, Content content)
    : m_size(size),
      m_content(content),
      m_columns(size.width() / kCell),
      m_rows(size.height() / kCell),
      m_cells(size_t(m_columns * m_rows), -1),
      m_changes(kColours) {}

QImage MovingScene::textPage(const QSize &size) {
    const int scale = std::max(1, size.width() / 1920);
    return SyntheticScreen::scrollSnip(QSize(size.width(), size.height() * 3), scale, 9);
}

int MovingScene::scrollOffset(const QSize &size, uint32_t tick) {
    // The top row can be 0 to 2 * height. At height 1080 the range is 2161: tick 540 gives 2160,
    // the last full screen, and tick 541 gives 2164 % 2161 = 3.
    const qint64 range = qint64(size.height()) * 2 + 1;  // the page's rows that can be at the top
    return int(qint64(tick) * kScrollStep % range);
}

const std::vector<std::vector<QRect>> &MovingScene::advance() {
    for (auto &rects : m_changes) rects.clear();
    if (m_content == Content::text) {
        ++m_tick;
        return m_changes;
    }
    const int cells = m_columns * m_rows;
    std::vector<int> picked(size_t(cells), -1);
    for (int i = 0; i < cells / 10; ++i) {
        // Replays match only while each pick makes these two draws in this order, the cell first
        // and then the colour.
        const int cell = int(m_random() % unsigned(cells));
        const int pen = int(m_random() % kColours);
        m_changes[size_t(pen)].push_back(QRect(cell % m_columns * kCell, cell / m_columns * kCell, kCell, kCell));
        // A cell drawn with 9 and then with 4 ends as 9, because the lists are filled by rising
        // colour index, whatever the order of the draws.
        picked[size_t(cell)] = std::max(picked[size_t(cell)], pen);
    }
    for (int cell = 0; cell < cells; ++cell) {
        if (picked[size_t(cell)] >= 0) m_cells[size_t(cell)] = int8_t(picked[size_t(cell)]);
    }
    ++m_tick;
    return m_changes;
}

quint32 MovingScene::colour(int index) {
    return (quint32(index * 37 % 256) << 16) | (quint32(index * 91 % 256) << 8) | quint32(index * 53 % 256);
}

std::vector<std::pair<QRect, bool>> MovingScene::code(uint32_t tick) {
    std::vector<std::pair<QRect, bool>> blocks;
    const uint32_t complement = ~tick;
    for (int bit = 0; bit < 2 * kCodeBits; ++bit) {
        // Lowest bit first: tick 5 makes blocks 0 and 2 white, and blocks 24 and 26 the only black
        // ones of the second half.
        const uint32_t value = bit < kCodeBits ? tick : complement;
        const bool white = (value >> (bit % kCodeBits)) & 1u;
        blocks.push_back({QRect(bit * kCodeBlock, 0, kCodeBlock, kCodeBlock), white});
    }
    return blocks;
}

std::optional<uint32_t> MovingScene::readCode(const QImage &picture) {
    if (picture.width() < 2 * kCodeBits * kCodeBlock || picture.height() < kCodeBlock) return std::nullopt;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    uint32_t value = 0, complement = 0;
    for (const auto &[rect, ignored] : code(0)) {
        // The block's middle, clear of what compression smears at its edges.
        const QRect middle = rect.adjusted(kCodeBlock / 4, kCodeBlock / 4, -kCodeBlock / 4, -kCodeBlock / 4);
        long sum = 0;
        for (int y = middle.top(); y <= middle.bottom(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = middle.left(); x <= middle.right(); ++x) sum += qGray(row[x]);
        }
        const long mean = sum / (middle.width() * middle.height());
        if (mean > 80 && mean < 176) return std::nullopt;  // neither black nor white: not a strip
        const int bit = rect.x() / kCodeBlock;
        uint32_t &target = bit < kCodeBits ? value : complement;
        if (mean >= 176) target |= 1u << (bit % kCodeBits);
    }
    const uint32_t mask = (1u << kCodeBits) - 1;
    // A plain area fails here, since all black reads as 0 twice and all white as all ones twice.
    // Ticks from 2^24 up come back without their higher bits.
    if ((value & mask) != (~complement & mask)) return std::nullopt;
    return value;
}

QImage MovingScene::render() const {
    QImage picture(m_size, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(kBackground));
    QPainter painter(&picture);
    if (m_content == Content::text && m_page.isNull()) m_page = textPage(m_size);
    if (m_content == Content::text)
        painter.drawImage(0, 0, m_page, 0, scrollOffset(m_size, m_tick), m_size.width(), m_size.height());
    for (int cell = 0; cell < m_columns * m_rows; ++cell) {
        if (m_cells[size_t(cell)] < 0) continue;
        painter.fillRect(QRect(cell % m_columns * kCell, cell / m_columns * kCell, kCell, kCell),
                         QColor::fromRgb(colour(m_cells[size_t(cell)])));
    }
    // Painted last, so that no cell or text covers the strip.
    for (const auto &[rect, white] : code(m_tick)) painter.fillRect(rect, white ? Qt::white : Qt::black);
    return picture;
}
