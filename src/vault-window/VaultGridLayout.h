#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// Where the vault grid puts its section headers and cards, worked out from
// the number of cards per section and the width alone: no widget, no font.
// Every position is arithmetic on the section counts, so a grid of 10,000
// captures is laid out in as many steps as it has date sections.
namespace VaultGridLayout {

// Adaptive columns: as many as fit at the minimum width, widened to share
// the space, never wider than the maximum.
inline constexpr qreal kMinColumnWidth = 126;
inline constexpr qreal kMaxColumnWidth = 180;
inline constexpr qreal kColumnSpacing = 10;
// Around and between the parts of the grid.
inline constexpr qreal kSideInset = 16;
inline constexpr qreal kVerticalPadding = 12;
inline constexpr qreal kSectionSpacing = 18;
inline constexpr qreal kRowSpacing = 12;
// Section header: the title and count badge, padded 6 down.
inline constexpr qreal kHeaderHeight = 29;
// Card: 7 inset, 92 thumbnail, 7, title and detail lines, 7 inset.
inline constexpr qreal kCardHeight = 143;

struct Columns {
    int count = 1;
    qreal width = 0;  // of each column
    bool operator==(const Columns &) const = default;
};

// The columns of a grid `width` wide inside its side insets.
Columns layoutGrid(qreal width, qreal minimum = kMinColumnWidth, qreal maximum = kMaxColumnWidth,
                   qreal spacing = kColumnSpacing);

struct Section {
    qreal headerTop = 0;
    qreal gridTop = 0;  // top of the first row of cards
    qreal bottom = 0;   // bottom of the last row (the header's, when empty)
    int count = 0;
    int rows = 0;
};

// A card's place: its section and its index within the section.
struct CardIndex {
    int section = 0;
    int index = 0;
    bool operator==(const CardIndex &) const = default;
};

class Layout {
public:
    Layout() = default;
    // `counts`: cards per section, in display order; `width`: the whole
    // grid's width, side insets included.
    Layout(const std::vector<int> &counts, qreal width);

    const Columns &columns() const { return m_columns; }
    const std::vector<Section> &sections() const { return m_sections; }
    qreal height() const { return m_height; }
    qreal width() const { return m_width; }

    QRectF cardRect(CardIndex card) const;
    QRectF headerRect(int section) const;
    // The card under `point` (content coordinates); none in the gaps.
    std::optional<CardIndex> cardAt(QPointF point) const;
    // Cards that meet the band [top, bottom), top to bottom, left to right.
    std::vector<CardIndex> cardsIn(qreal top, qreal bottom) const;
    // The header pinned at the top of a viewport scrolled to `scroll`: its
    // section and its top in viewport coordinates (0, or above 0 while the
    // next header pushes it away). None when no section has scrolled under
    // the top edge.
    struct Pinned {
        int section = -1;
        qreal top = 0;
    };
    std::optional<Pinned> pinnedHeader(qreal scroll) const;

private:
    // The first section whose bottom is below `y`.
    int sectionFrom(qreal y) const;

    Columns m_columns;
    qreal m_width = 0;
    qreal m_left = 0;  // x of the first column
    qreal m_height = 0;
    std::vector<Section> m_sections;
};

}  // namespace VaultGridLayout
