#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

// The recording benchmark's moving screen content, as a sequence of states
// that can be replayed, one of two kinds:
//  - cells: a grid of coloured cells on grey, a tenth of the cells
//    repainted each tick from a seeded generator (an encoder's hard case);
//  - text: a page of text paragraphs scrolling up by kScrollStep pixels a
//    tick, as a reader scrolls a web page or a document (what users record),
//    starting over at the top when its end comes into view;
// and a strip of black and white blocks at the top left that spells the
// tick number (and its complement, as a check). The scene process draws
// each tick; the quality score replays the ticks to redraw the exact
// picture a recorded frame shows, read from its strip.
class MovingScene {
public:
    enum class Content { cells, text };
    static constexpr int kScrollStep = 4;
    static constexpr int kCell = 40;
    static constexpr int kColours = 16;
    static constexpr quint32 kBackground = 0x808080;
    static constexpr int kCodeBits = 24;
    static constexpr int kCodeBlock = 20;

    explicit MovingScene(const QSize &size, Content content = Content::cells);

    // Applies the next tick: the cells repainted, by colour index (filled
    // in that order, so a cell picked twice keeps the later colour).
    const std::vector<std::vector<QRect>> &advance();
    // Ticks applied so far (the number the strip shows).
    uint32_t tick() const { return m_tick; }

    // The text page (three screens tall; needs a QGuiApplication for its
    // fonts) and the row of it at the screen's top after `tick`.
    static QImage textPage(const QSize &size);
    static int scrollOffset(const QSize &size, uint32_t tick);

    static quint32 colour(int index);
    // The strip for `tick`: each block's rectangle and whether it is white.
    static std::vector<std::pair<QRect, bool>> code(uint32_t tick);
    // The tick a picture's strip spells; nullopt when it is unreadable.
    static std::optional<uint32_t> readCode(const QImage &picture);

    // The whole scene as the screen shows it after this tick.
    QImage render() const;

private:
    QSize m_size;
    Content m_content;
    mutable QImage m_page;  // the text page, drawn at the first render()
    int m_columns, m_rows;
    std::mt19937 m_random{42};
    uint32_t m_tick = 0;
    std::vector<int8_t> m_cells;  // colour index per cell; -1: background
    std::vector<std::vector<QRect>> m_changes;
};
