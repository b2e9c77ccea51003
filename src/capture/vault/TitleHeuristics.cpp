/*
 * Filters, groups, scores and tidies recognized lines so that one block can serve as a title.
 * TextRecognizer drops lines that isChrome() flags, joins the rest with group(), and takes the
 * block that best() ranks highest by score(). The winner's text then passes through
 * withoutEdgeNoise(), shorten() and clean(), and isNoise() judges the result last, once removable
 * marks have had their chance to go. The functions share only constant tables. Boxes are
 * normalized fractions of the image with y growing upwards, so a larger top means higher on the
 * screen.
 */
#include "capture/vault/TitleHeuristics.h"

#include "support/LooseTextMatch.h"

#include "support/Graphemes.h"

#include <QChar>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace TitleHeuristics {
namespace {

// Compared with a whole line in lower case, so entries must be lower case: "File" is chrome, "File
// sharing" is not.
const std::array<QStringView, 19> kInterfaceWords = {
    u"file", u"edit",   u"view", u"window", u"help", u"safari", u"chrome", u"finder", u"close",   u"minimize",
    u"zoom", u"cancel", u"ok",   u"done",   u"back", u"next",   u"search", u"menu",   u"untitled"};
const std::array<QStringView, 7> kQuestionOpeners = {u"would you", u"do you",   u"can we", u"may we",
                                                     u"want to",   u"shall we", u"are you"};
const std::array<QStringView, 12> kStopWords = {u"and", u"or", u"but", u"the",  u"a",  u"an",
                                                u"of",  u"to", u"for", u"with", u"in", u"on"};

// An exact, case-sensitive comparison; callers lower the word first.
template <size_t N>
bool contains(const std::array<QStringView, N> &table, const QString &word) {
    return std::find(table.begin(), table.end(), QStringView(word)) != table.end();
}

// Letters in the wide sense: letters and the combining marks written on them.
bool isLetterScalar(char32_t c) {
    // Without the marks, an accent stored as its own code point would count as a non-letter and
    // push accented text towards the letter-share limits in isChrome() and isNoise().
    return QChar::isLetter(c) || QChar::isMark(c);
}

bool isPunctuation(char32_t c) {
    return QChar::isPunct(c);
}

// The text's code points (scalars), for counts that must not see surrogate halves.
std::u32string scalars(const QString &text) {
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// Quotation marks of every shape recognition produces.
bool isQuote(char32_t c) {
    // Wider than the quotes balanced() pairs up: single quotes, backticks and angle quotes count
    // here, but never make a text unbalanced.
    return c == U'"' || c == U'\'' || c == U'`' || c == U'\u00B4' || c == U'\u00AB' || c == U'\u00BB' ||
           (c >= U'\u2018' && c <= U'\u201F') || c == U'\u2039' || c == U'\u203A';
}

bool isBracket(char32_t c) {
    return c == U'(' || c == U')' || c == U'[' || c == U']' || c == U'{' || c == U'}';
}

bool isLetterOrDigit(char32_t c) {
    return isLetterScalar(c) || QChar::isDigit(c);
}

// Separators a real title may hold as a word of their own ("Q & A",
// "Docs | Project", "Draft — 2").
bool isSeparatorWord(const QString &word) {
    static const std::array<QStringView, 10> kSeparators = {u"&", u"+",      u"-",      u"/",      u"|",
                                                            u":", u"\u2013", u"\u2014", u"\u00B7", u"\u2022"};
    return std::find(kSeparators.begin(), kSeparators.end(), QStringView(word)) != kSeparators.end();
}

bool hasLetterOrDigit(const QString &word) {
    const std::u32string s = scalars(word);
    return std::any_of(s.begin(), s.end(), isLetterOrDigit);
}

// Every opening bracket closed in order, and straight and curly quotes in
// pairs. Apostrophes inside words (don't, O'Neil) are not quotes.
bool balanced(const QString &text) {
    // The string serves as a stack of open brackets, so nesting order matters: in "([a)]" the ")"
    // finds "[" on top and the text fails. Double quotes are only counted, the straight ones for
    // an even number and the curly ones for as many opening as closing.
    const std::u32string s = scalars(text);
    std::u32string open;
    int straightDouble = 0, curlyOpen = 0, curlyClose = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        if (c == U'(' || c == U'[' || c == U'{') {
            open.push_back(c);
        } else if (c == U')' || c == U']' || c == U'}') {
            const char32_t want = c == U')' ? U'(' : c == U']' ? U'[' : U'{';
            if (open.empty() || open.back() != want) return false;
            open.pop_back();
        } else if (c == U'"') {
            ++straightDouble;
        } else if (c == U'\u201C') {
            ++curlyOpen;
        } else if (c == U'\u201D') {
            ++curlyClose;
        }
    }
    return open.empty() && straightDouble % 2 == 0 && curlyOpen == curlyClose;
}

// Works on whole code points, so a character outside the basic plane is tested and removed as one,
// never split into surrogate halves.
QString trimmedBy(const QString &text, bool (*inSet)(char32_t)) {
    const std::u32string s = scalars(text);
    size_t from = 0, to = s.size();
    while (from < to && inSet(s[from])) ++from;
    while (to > from && inSet(s[to - 1])) --to;
    return QString::fromUcs4(s.data() + from, static_cast<qsizetype>(to - from));
}

}  // namespace

QString trimmed(const QString &text, QStringView set) {
    // Compares single UTF-16 units, so `set` can only hold characters that fit in one. A text made
    // up entirely of them gives an empty string, as the second loop stops where the first did.
    qsizetype from = 0, to = text.size();
    while (from < to && set.contains(text.at(from))) ++from;
    while (to > from && set.contains(text.at(to - 1))) --to;
    return text.mid(from, to - from);
}

QString trimmedSpaces(const QString &text) {
    return trimmed(text, u" \t");
}

int wordCount(const QString &text) {
    return static_cast<int>(text.split(u' ', Qt::SkipEmptyParts).size());
}

bool isChrome(const QString &text) {
    const QString trimmedText = trimmedSpaces(text);
    const QString lower = trimmedText.toLower();
    if (lower.startsWith(u"http://") || lower.startsWith(u"https://") || lower.startsWith(u"www.")) return true;
    int letters = 0, nonSpace = 0;
    for (const char32_t c : scalars(trimmedText)) {
        if (isLetterScalar(c)) ++letters;
        if (c != U' ' && c != U'\t') ++nonSpace;
    }
    // Empty lines and lines of digits or symbols end here.
    if (letters == 0) return true;
    // The share ignores spaces: "$19.99 USD" has 3 letters in 9 characters and is chrome, while
    // "Page 12" has 4 in 6 and stays.
    if (nonSpace > 0 && static_cast<double>(letters) / nonSpace < 0.5) return true;
    return contains(kInterfaceWords, lower);
}

bool isShouting(const QString &text) {
    const std::u32string s = scalars(text);
    if (std::count_if(s.begin(), s.end(), isLetterScalar) < 3) return false;
    return std::none_of(s.begin(), s.end(), [](char32_t c) { return QChar::isLower(c); });
}

bool isPrompt(const QString &text) {
    if (!text.endsWith(u'?')) return false;
    const QString lower = text.toLower();
    return std::any_of(kQuestionOpeners.begin(), kQuestionOpeners.end(),
                       [&](QStringView opener) { return lower.startsWith(opener); });
}

double score(const Block &block) {
    // Size outweighs position: height adds at most 5.5, reached at 0.055 of the image, and
    // position at most 1.5 for a box inside the image. Five words of height 0.04 with top 0.9
    // score 1.35 + 4 + 1.75 = 7.1, and the same words in capitals 4.9.
    double value = 1.5 * block.top + 100 * std::min(block.height, 0.055);
    const int words = wordCount(block.text);
    if (words == 1) {
        value -= 1.5;
    } else if (words >= 2 && words <= 14) {
        // The bonus stops growing at eight words, worth 2.8, so longer lines gain nothing more
        // from their length.
        value += 0.35 * std::min(words, 8);
    } else {
        value -= 1;
    }
    if (isShouting(block.text)) value -= 2.2;
    if (isPrompt(block.text)) value -= 2.0;
    return value;
}

std::vector<Block> group(const std::vector<RecognizedLine> &lines) {
    // Pointers into `lines` avoid copying texts while sorting; they are used only within this
    // call.
    std::vector<const RecognizedLine *> sorted;
    sorted.reserve(lines.size());
    for (const RecognizedLine &line : lines) sorted.push_back(&line);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecognizedLine *a, const RecognizedLine *b) { return a->box.maxY() > b->box.maxY(); });

    std::vector<bool> used(sorted.size(), false);
    std::vector<Block> blocks;
    for (size_t start = 0; start < sorted.size(); ++start) {
        if (used[start]) continue;
        used[start] = true;
        std::vector<const RecognizedLine *> members = {sorted[start]};
        // Grows the block downwards one line at a time, measuring from the last member rather than
        // the first. The first unused match in sorted order is taken, so the highest fitting line
        // joins next; lines of another column are passed over and start blocks of their own later.
        // Each line ends up in exactly one block.
        for (;;) {
            const NormalizedBox &p = members.back()->box;
            size_t found = sorted.size();
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (used[i]) continue;
                const NormalizedBox &c = sorted[i]->box;
                const double gap = p.minY() - c.maxY();
                const double ratio = std::min(p.height, c.height) / std::max(p.height, c.height);
                // A small overlap is allowed because recognized boxes can touch. With a last line
                // of height 0.04 and lower edge 0.80, a line of height 0.032 and top 0.78 joins if
                // its left edge is within 0.02: the gap 0.02 is under 0.036 and the ratio is 0.8.
                if (gap >= -0.005 && ratio > 0.75 && std::abs(p.x - c.x) < 0.02 && gap < 0.9 * p.height) {
                    found = i;
                    break;
                }
            }
            if (found == sorted.size()) break;
            used[found] = true;
            members.push_back(sorted[found]);
        }
        Block block;
        QStringList texts;
        for (const RecognizedLine *member : members) {
            texts << member->text;
            block.height = std::max(block.height, member->box.height);
        }
        block.text = texts.join(u' ');
        block.top = members.front()->box.maxY();
        blocks.push_back(std::move(block));
    }
    return blocks;
}

// The result points into `blocks` and is valid only while that vector lives unchanged. The test
// for no winner lets a block with a negative score win, so callers that need a good title must
// check the score themselves.
const Block *best(const std::vector<Block> &blocks) {
    const Block *winner = nullptr;
    double winnerScore = 0;
    for (const Block &block : blocks) {
        const double s = score(block);
        if (!winner || s > winnerScore) {
            winner = &block;
            winnerScore = s;
        }
    }
    return winner;
}

QString shorten(const QString &text, int limit) {
    const QString whole = text.trimmed();
    if (Graphemes::count(whole) <= limit) return whole;
    const QString head = Graphemes::left(whole, limit);
    const qsizetype space = head.lastIndexOf(u' ');
    // A word cut must leave at least 25 characters. With a limit of 48, a last space at 30 gives a
    // title of about 30 characters, but one at 12 would lose too much, so the word is cut through
    // instead.
    if (space >= 0 && Graphemes::count(head.left(space)) >= 25) return trimmed(head.left(space), kCutEdges);
    return trimmedSpaces(head);
}

QString clean(const QString &text) {
    // Any run of white space or line breaks becomes one space.
    QStringList pieces;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty()) pieces << std::exchange(current, QString());
        } else {
            current += c;
        }
    }
    if (!current.isEmpty()) pieces << current;
    const QString collapsed = trimmed(pieces.join(u' '), kTitleEdges);

    QStringList words = collapsed.split(u' ', Qt::SkipEmptyParts);
    // At least two words survive, whatever they are: "Settings for users and the" becomes
    // "Settings for users", but "Guide to the" stops at "Guide to". Punctuation is ignored in the
    // comparison, so "the," counts as a stop word too.
    while (words.size() >= 3 && contains(kStopWords, trimmedBy(words.last().toLower(), isPunctuation))) {
        words.removeLast();
    }
    // Dropping a stop word can expose a separator or comma: "Red, green, and" is left as "Red,
    // green," and ends as "Red, green".
    return trimmed(words.join(u' '), kFinalEdges);
}

QString withoutEdgeNoise(const QString &text) {
    QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    auto markedWord = [](const QString &word) {
        const std::u32string s = scalars(word);
        return std::any_of(s.begin(), s.end(), [](char32_t c) { return isBracket(c) || isQuote(c); });
    };
    auto strayAtEdge = [&](const QString &word, bool pairsUp) {
        if (!hasLetterOrDigit(word)) return true;
        return !pairsUp && markedWord(word);
    };
    for (;;) {
        if (words.isEmpty()) break;
        // Judged again after every removal, because dropping one word can restore the pairing and
        // save the others. "Users and Groups in the] @ “”" loses the empty quotes, "@" and "the]",
        // after which it is balanced and stops. "Report (draft)" pairs up from the start and keeps
        // its bracket.
        const bool pairsUp = balanced(words.join(u' '));
        if (strayAtEdge(words.last(), pairsUp)) {
            words.removeLast();
        } else if (strayAtEdge(words.first(), pairsUp)) {
            words.removeFirst();
        } else {
            break;
        }
    }
    return words.join(u' ');
}

bool isNoise(const QString &text) {
    if (!balanced(text)) return true;
    const std::u32string s = scalars(text);
    int letters = 0, nonSpace = 0, run = 0, quoteRun = 0;
    for (const char32_t c : s) {
        if (c == U' ' || c == U'\t') {
            // A space ends both runs, so marks count together only when they touch; single marks
            // between spaces are left to the word check at the end.
            run = quoteRun = 0;
            continue;
        }
        ++nonSpace;
        if (isLetterScalar(c)) ++letters;
        // Ellipses and "?!" are punctuation a title may end in; other runs
        // of three marks, or of two quotes, are what recognition makes of
        // icons and edges.
        const bool mark = !isLetterOrDigit(c) && c != U'.' && c != U'!' && c != U'?';
        run = mark ? run + 1 : 0;
        quoteRun = isQuote(c) ? quoteRun + 1 : 0;
        if (run >= 3 || quoteRun >= 2) return true;
    }
    // Exactly half letters still passes, and digits count against the share: "Build 2024" has 5
    // letters in 9 characters and passes, "Q3 2024" has 1 in 6 and is noise.
    if (nonSpace == 0 || letters * 2 < nonSpace) return true;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    // In "Q & A" the "&" is a known separator and passes; the "@" in "Disk @ home" is not, so that
    // title is noise.
    return std::any_of(words.begin(), words.end(),
                       [](const QString &word) { return !hasLetterOrDigit(word) && !isSeparatorWord(word); });
}

bool isPartialReadOf(const QString &read, const QString &whole) {
    // Lengths are compared on the reduced forms, not the raw texts, and a read with fewer than
    // three characters left is too little to identify a title by.
    const QString part = LooseTextMatch::letters(read);
    const QString all = LooseTextMatch::letters(whole);
    // A read as long as the whole title is another title, not a cut one.
    if (part.size() < 3 || part.size() > all.size()) return false;
    return LooseTextMatch::isWithin(read, whole);
}

}  // namespace TitleHeuristics
