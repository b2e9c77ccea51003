#include "capture/vault/TitleHeuristics.h"

#include "support/Graphemes.h"

#include <QChar>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>

namespace TitleHeuristics {
namespace {

const std::array<QStringView, 19> kInterfaceWords = {
    u"file", u"edit",   u"view", u"window", u"help", u"safari", u"chrome", u"finder", u"close",   u"minimize",
    u"zoom", u"cancel", u"ok",   u"done",   u"back", u"next",   u"search", u"menu",   u"untitled"};
const std::array<QStringView, 7> kQuestionOpeners = {u"would you", u"do you",   u"can we", u"may we",
                                                     u"want to",   u"shall we", u"are you"};
const std::array<QStringView, 12> kStopWords = {u"and", u"or", u"but", u"the",  u"a",  u"an",
                                                u"of",  u"to", u"for", u"with", u"in", u"on"};

template <size_t N>
bool contains(const std::array<QStringView, N> &table, const QString &word) {
    return std::find(table.begin(), table.end(), QStringView(word)) != table.end();
}

// Letters in the wide sense: letters and the combining marks written on them.
bool isLetterScalar(char32_t c) {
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

QString trimmedBy(const QString &text, bool (*inSet)(char32_t)) {
    const std::u32string s = scalars(text);
    size_t from = 0, to = s.size();
    while (from < to && inSet(s[from])) ++from;
    while (to > from && inSet(s[to - 1])) --to;
    return QString::fromUcs4(s.data() + from, static_cast<qsizetype>(to - from));
}

}  // namespace

QString trimmed(const QString &text, QStringView set) {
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
    if (letters == 0) return true;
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
    double value = 1.5 * block.top + 100 * std::min(block.height, 0.055);
    const int words = wordCount(block.text);
    if (words == 1) {
        value -= 1.5;
    } else if (words >= 2 && words <= 14) {
        value += 0.35 * std::min(words, 8);
    } else {
        value -= 1;
    }
    if (isShouting(block.text)) value -= 2.2;
    if (isPrompt(block.text)) value -= 2.0;
    return value;
}

std::vector<Block> group(const std::vector<RecognizedLine> &lines) {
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
        for (;;) {
            const NormalizedBox &p = members.back()->box;
            size_t found = sorted.size();
            for (size_t i = 0; i < sorted.size(); ++i) {
                if (used[i]) continue;
                const NormalizedBox &c = sorted[i]->box;
                const double gap = p.minY() - c.maxY();
                const double ratio = std::min(p.height, c.height) / std::max(p.height, c.height);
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
    while (words.size() >= 3 && contains(kStopWords, trimmedBy(words.last().toLower(), isPunctuation))) {
        words.removeLast();
    }
    return trimmed(words.join(u' '), kFinalEdges);
}

}  // namespace TitleHeuristics
