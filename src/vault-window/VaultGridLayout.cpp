/*
 * Turns section counts and a width into positions, then answers queries from them by arithmetic.
 * The constructor picks the columns first, since the row counts depend on them, and stacks the
 * sections downwards. Hit testing, the visible range and the pinned header all start with
 * sectionFrom, a binary search that relies on the section bottoms ascending. cardRect, cardAt and
 * cardsIn must agree on the same row pitch, and the first two on the same column pitch, or clicks
 * would miss the painted cards.
 */
#include "vault-window/VaultGridLayout.h"

#include <algorithm>
#include <cmath>

namespace VaultGridLayout {

Columns layoutGrid(qreal width, qreal minimum, qreal maximum, qreal spacing) {
    Columns out;
    // The default of one column with zero width stays, so callers can divide by the count.
    if (width <= 0 || minimum <= 0) return out;
    // A small epsilon keeps 398 = 3 x 126 + 2 x 10 at three columns despite
    // rounding in the caller's arithmetic.
    out.count = std::max(1, int(std::floor((width + spacing) / (minimum + spacing) + 1e-9)));
    // The space left after the gaps is split evenly: 568 wide gives 4 columns of (568 - 30) / 4 =
    // 134.5.
    const qreal shared = (width - spacing * (out.count - 1)) / out.count;
    out.width = std::clamp(shared, qreal(0), std::max(maximum, qreal(0)));
    // Narrower than one minimum column: the one column takes what there is.
    if (out.count == 1) out.width = std::min(width, std::max(maximum, qreal(0)));
    return out;
}

Layout::Layout(const std::vector<int> &counts, qreal width) : m_width(width) {
    const qreal inner = std::max(qreal(0), width - 2 * kSideInset);
    m_columns = layoutGrid(inner);
    // When the cards stop growing, the columns stay together in the middle.
    const qreal used = m_columns.count * m_columns.width + (m_columns.count - 1) * kColumnSpacing;
    // With 250 inside the insets, the one column stops at 180 and the spare 70 is halved: the left
    // edge is 16 + 35 = 51.
    m_left = kSideInset + std::max(qreal(0), (inner - used) / 2);

    m_sections.reserve(counts.size());
    qreal y = kVerticalPadding;
    for (size_t s = 0; s < counts.size(); ++s) {
        if (s > 0) y += kSectionSpacing;
        Section section;
        section.count = std::max(0, counts[s]);
        // Rounds up, so a part-filled row counts: 5 cards in 4 columns make (5 + 3) / 4 = 2 rows.
        section.rows = (section.count + m_columns.count - 1) / m_columns.count;
        section.headerTop = y;
        y += kHeaderHeight;
        section.gridTop = y;
        // Row gaps lie only between rows. A first section of 2 rows has its cards from 41 to 41 +
        // 286 + 12 = 339, and the next header starts at 357.
        if (section.rows > 0) y += section.rows * kCardHeight + (section.rows - 1) * kRowSpacing;
        section.bottom = y;
        m_sections.push_back(section);
    }
    m_height = m_sections.empty() ? 0 : y + kVerticalPadding;
}

QRectF Layout::cardRect(CardIndex card) const {
    if (card.section < 0 || card.section >= int(m_sections.size())) return {};
    const Section &section = m_sections[size_t(card.section)];
    if (card.index < 0 || card.index >= section.count) return {};
    const int row = card.index / m_columns.count;
    const int column = card.index % m_columns.count;
    return {m_left + column * (m_columns.width + kColumnSpacing), section.gridTop + row * (kCardHeight + kRowSpacing),
            m_columns.width, kCardHeight};
}

QRectF Layout::headerRect(int section) const {
    if (section < 0 || section >= int(m_sections.size())) return {};
    return {0, m_sections[size_t(section)].headerTop, m_width, kHeaderHeight};
}

int Layout::sectionFrom(qreal y) const {
    // A y equal to a section's bottom belongs to the next section, as does the gap between the
    // two. Past the last bottom the result is the section count, which callers must check.
    const auto it = std::upper_bound(m_sections.begin(), m_sections.end(), y,
                                     [](qreal value, const Section &section) { return value < section.bottom; });
    return int(it - m_sections.begin());
}

std::optional<CardIndex> Layout::cardAt(QPointF point) const {
    const int s = sectionFrom(point.y());
    if (s >= int(m_sections.size())) return std::nullopt;
    const Section &section = m_sections[size_t(s)];
    if (point.y() < section.gridTop || section.rows == 0) return std::nullopt;
    const qreal pitch = kCardHeight + kRowSpacing;
    const int row = int((point.y() - section.gridTop) / pitch);
    // What remains within the pitch tells card from gap: with a pitch of 155, an offset of 150 is
    // row 0 but lies past the card's 143.
    if (point.y() - section.gridTop - row * pitch >= kCardHeight) return std::nullopt;
    const qreal columnPitch = m_columns.width + kColumnSpacing;
    if (point.x() < m_left) return std::nullopt;
    const int column = int((point.x() - m_left) / columnPitch);
    if (column >= m_columns.count || point.x() - m_left - column * columnPitch >= m_columns.width) return std::nullopt;
    const int index = row * m_columns.count + column;
    // The last row may be part-filled; its free places hold no card.
    if (index >= section.count) return std::nullopt;
    return CardIndex{s, index};
}

std::vector<CardIndex> Layout::cardsIn(qreal top, qreal bottom) const {
    std::vector<CardIndex> out;
    const qreal pitch = kCardHeight + kRowSpacing;
    for (int s = sectionFrom(top); s < int(m_sections.size()); ++s) {
        const Section &section = m_sections[size_t(s)];
        if (section.headerTop >= bottom) break;
        if (section.rows == 0) continue;
        // The first row whose bottom lies below the band's top. A top exactly 143 under the grid's
        // top gives 0 + 1 = row 1, as row 0 has just ended.
        const int firstRow = std::max(0, int(std::floor((top - section.gridTop - kCardHeight) / pitch)) + 1);
        const int lastRow = std::min(section.rows - 1, int(std::floor((bottom - section.gridTop) / pitch)));
        for (int row = firstRow; row <= lastRow; ++row) {
            const qreal rowTop = section.gridTop + row * pitch;
            // The floor above still admits a row that starts exactly at the band's open bottom
            // edge; this drops it.
            if (rowTop >= bottom || rowTop + kCardHeight <= top) continue;
            const int end = std::min(section.count, (row + 1) * m_columns.count);
            for (int index = row * m_columns.count; index < end; ++index) out.push_back({s, index});
        }
    }
    return out;
}

// sectionFrom gives a section that ends below the scroll position, so the pinned top stays between
// -kHeaderHeight and 0. With a bottom of 339 and a scroll of 320, 19 of the 29 remain and the
// header sits at -10.
std::optional<Layout::Pinned> Layout::pinnedHeader(qreal scroll) const {
    const int s = sectionFrom(scroll);
    if (s >= int(m_sections.size())) return std::nullopt;
    const Section &section = m_sections[size_t(s)];
    // Its header still lies where it belongs: nothing to pin.
    if (section.headerTop >= scroll) return std::nullopt;
    // Pinned while its cards pass under it; the end of the section pushes
    // it up and away.
    return Pinned{s, std::min(qreal(0), section.bottom - scroll - kHeaderHeight)};
}

}  // namespace VaultGridLayout
