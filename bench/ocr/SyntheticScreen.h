/*
 * Lays out lines of text, each with a pixel size and a position, and hands the list to
 * TextImages::render() to get a picture for text recognition. Words come from a fixed pool through
 * a generator seeded by the caller, so the same size, scale and seed give the same layout. Every
 * draw advances that generator, so adding, dropping or reordering one changes the text after it.
 * Lengths in the layout are multiplied by scale, but the size passed in is already in final
 * pixels.
 */
#pragma once

#include "testing/TextImages.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

// Screens full of text as a desktop shows them: a menu bar, a sidebar of
// short labels, a heading, body text in two columns and a status line, at
// the text sizes of a screen of `scale` (1 for a 96-dpi screen, 2 for a
// HiDPI one). Scroll Snips are long single columns of paragraphs.
namespace SyntheticScreen {

// `words` must be at least 1, because capitalising the first letter needs a non-empty string.
inline QString sentence(QRandomGenerator &rng, int words) {
    static const QStringList pool = {
        "invoice", "project", "review",   "meeting", "schedule", "report",   "customer", "budget",  "update",
        "release", "design",  "feedback", "summary", "quarter",  "team",     "planning", "account", "shipping",
        "the",     "and",     "of",       "for",     "with",     "to",       "in",       "on",      "about",
        "weekly",  "draft",   "changes",  "server",  "notes",    "timeline", "results",  "support", "order"};
    QStringList out;
    for (int i = 0; i < words; ++i) out << pool[rng.bounded(pool.size())];
    QString text = out.join(' ');
    text[0] = text[0].toUpper();
    return text;
}

inline QImage screen(QSize size, int scale, quint32 seed = 1) {
    QRandomGenerator rng(seed);
    std::vector<TextImages::Line> lines;
    const int small = 13 * scale, body = 14 * scale, heading = 26 * scale;
    int x = 12 * scale;
    for (const char *word : {"File", "Edit", "View", "History", "Bookmarks", "Tools", "Help"}) {
        lines.push_back({QString::fromLatin1(word), small, {x, 4 * scale}});
        // Estimates 8 units a letter plus a gap of 20: "File" takes 52, so at scale 1 "Edit"
        // starts at 64.
        x += (QString::fromLatin1(word).size() * 8 + 20) * scale;
    }
    const int sidebar = 220 * scale;
    for (int y = 48 * scale; y < size.height() - 40 * scale; y += 28 * scale) {
        lines.push_back({sentence(rng, 1 + rng.bounded(2)), small, {16 * scale, y}});
    }
    lines.push_back({QStringLiteral("Quarterly planning review"), heading, {sidebar + 40 * scale, 56 * scale}});
    // The 120 covers three gaps of 40: before, between and after the columns. At 1920 wide and
    // scale 1 a column is 790, which gives 12 words a line.
    const int columnWidth = (size.width() - sidebar - 120 * scale) / 2;
    const int wordsPerLine = std::max(3, columnWidth / (62 * scale));
    for (int column = 0; column < 2; ++column) {
        const int left = sidebar + 40 * scale + column * (columnWidth + 40 * scale);
        for (int y = 110 * scale; y < size.height() - 60 * scale; y += 22 * scale) {
            if (rng.bounded(9) == 0) continue;  // paragraph breaks
            lines.push_back({sentence(rng, wordsPerLine), body, {left, y}});
        }
    }
    lines.push_back({QStringLiteral("Saved 2 minutes ago"), small, {sidebar + 40 * scale, size.height() - 30 * scale}});
    return TextImages::render(size, lines, QColor(252, 252, 252), QColor(30, 30, 30));
}

inline QImage scrollSnip(QSize size, int scale, quint32 seed = 2) {
    QRandomGenerator rng(seed);
    std::vector<TextImages::Line> lines;
    const int body = 15 * scale;
    for (int y = 20 * scale; y < size.height() - 40 * scale; y += 24 * scale) {
        if (rng.bounded(6) == 0) {
            lines.push_back({sentence(rng, 4), 24 * scale, {30 * scale, y}});
            // Added to the loop's own 24, this gives the taller heading a step of 40.
            y += 16 * scale;
            continue;
        }
        lines.push_back({sentence(rng, std::max(3, size.width() / (64 * scale))), body, {30 * scale, y}});
    }
    return TextImages::render(size, lines, Qt::white, QColor(20, 20, 20));
}

}  // namespace SyntheticScreen
