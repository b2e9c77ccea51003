#include "scroll/ExactSeamMatch.h"

#include "scroll/LayoutShiftMatch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ExactSeamMatch {

namespace {

// A cell held by more rows than this is no evidence of where it is.
constexpr int kMaxMultiplicity = 64;
// Travels checked in full after the vote.
constexpr int kCandidates = 12;
// Columns at the sides that may be left out of a check, as a share of all.
constexpr double kMaxSideColumns = 0.4;
// Share of the content cells that must stay put for the page to count as
// unmoved.
constexpr double kUnmovedShare = 0.95;
// Rows next to a fixed bar that may differ at the right travel (the bar's
// shadow drawn over the content passing under it).
constexpr int kMaxFringe = 12;

class Pair {
public:
    Pair(const FrameRows &previous, const FrameRows &current, const Span &span)
        : m_prev(previous), m_cur(current), m_span(span) {
        S = previous.segments();
        m_valid = !previous.isNull() && !current.isNull() && previous.width() == current.width() && span.topSkip >= 0 &&
                  span.prevBottom <= previous.height() && span.curBottom <= current.height() &&
                  span.topSkip < std::min(span.prevBottom, span.curBottom);
        if (!m_valid) return;
        // Cells equal in both frames at the same place, with something in
        // them: fixed elements (or content that did not move).
        m_end = std::min(span.prevBottom, span.curBottom);
        m_static.assign(size_t(std::max(previous.height(), current.height())) * S, 0);
        for (int y = span.topSkip; y < m_end; ++y) {
            const uint64_t *a = previous.row(y), *b = current.row(y);
            for (int s = 0; s < S; ++s) {
                const bool content = !previous.flat(y, s) || !current.flat(y, s);
                if (content) ++m_contentCells;
                if (a[s] == b[s] && !previous.flat(y, s)) {
                    m_static[size_t(y) * S + s] = 1;
                    ++m_staticCells;
                    m_staticSupport += weight(s, a[s]);
                }
            }
        }
    }

    bool valid() const { return m_valid; }
    int band() const { return m_span.prevBottom - m_span.topSkip; }
    int contentCells() const { return m_contentCells; }
    int staticCells() const { return m_staticCells; }
    double staticSupport() const { return m_staticSupport; }

    double weight(int s, uint64_t hash) const {
        const int m = std::max(1, m_prev.multiplicity(s, hash));
        return m > kMaxMultiplicity ? 0.0 : 1.0 / m;
    }

    // Votes for every travel from the cells of the current frame that the
    // previous frame shows elsewhere, each cell's vote split between the
    // places it appears.
    std::vector<int> vote() const {
        const int band = this->band();
        std::vector<double> votes(size_t(std::max(0, band)), 0.0);
        for (int y = m_span.topSkip; y < std::min(m_span.curBottom, m_span.prevBottom); ++y) {
            for (int s = 0; s < S; ++s) {
                if (m_cur.flat(y, s) || m_static[size_t(y) * S + s]) continue;
                const auto [lo, hi] = m_prev.rowsWith(s, m_cur.hash(y, s));
                const int m = int(hi - lo);
                if (m == 0 || m > kMaxMultiplicity) continue;
                const double w = 1.0 / m;
                for (auto *p = lo; p != hi; ++p) {
                    const int t = p->second - y;
                    if (t < 0 || t >= band || p->second >= m_span.prevBottom) continue;
                    votes[size_t(t)] += w;
                }
            }
        }
        std::vector<int> order;
        for (int t = 0; t < band; ++t)
            if (votes[size_t(t)] > 0) order.push_back(t);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return votes[size_t(a)] > votes[size_t(b)]; });
        if (int(order.size()) > kCandidates) order.resize(kCandidates);
        return order;
    }

    // The travel checked over its whole overlap. Two kinds of differing
    // cells are forgiven when the rest of the overlap agrees on its own:
    // a few rows right at the edge of a fixed bar (its shadow or fade, drawn
    // over whatever content passes under it), and columns at the frame's
    // sides where most cells differ (a sidebar that turned sticky between
    // the two frames, or scrolls on its own).
    Candidate evaluate(int t) const {
        std::vector<int> agree(size_t(S), 0), differ(size_t(S), 0), rowDiffer;
        const int top = m_span.topSkip, end = overlapEnd(t);
        Candidate c = evaluateColumns(t, 0, S, top, end, &agree, &differ, &rowDiffer);
        if (c.consistent || c.compared == 0) return c;
        const auto [lead, trail] = fringe(rowDiffer);
        if (lead + trail > 0) {
            Candidate rest = evaluateColumns(t, 0, S, top + lead, end - trail, nullptr, nullptr, nullptr);
            if (rest.consistent) {
                rest.fringeRows = lead + trail;
                return rest;
            }
        }
        // The runs from each edge that take in every column where most cells
        // differ.
        auto bad = [&](int s) { return differ[size_t(s)] >= 3 && differ[size_t(s)] > agree[size_t(s)]; };
        int left = 0, right = 0;
        for (int s = 0; s < S / 2; ++s)
            if (bad(s)) left = s + 1;
        for (int s = S - 1; s >= S / 2; --s)
            if (bad(s)) right = S - s;
        if (left == 0 && right == 0) return c;
        if (left + right > kMaxSideColumns * S) return c;
        Candidate rest = evaluateColumns(t, left, S - right, top, end, nullptr, nullptr, nullptr);
        rest.sideColumns = left + right;
        return rest;
    }

    // The travel checked below a band at the top of the overlap that
    // differs: every row under it agrees cell for cell, and they are most of
    // the overlap. A candidate that does not agree when there is no such band.
    Candidate belowChangedTop(int t, int cap) const {
        std::vector<int> rowDiffer;
        const int top = m_span.topSkip, end = overlapEnd(t);
        const Candidate whole = evaluateColumns(t, 0, S, top, end, nullptr, nullptr, &rowDiffer);
        const int rows = int(rowDiffer.size());
        int band = 0;
        for (int r = rows - 1; r >= 0; --r)
            if (rowDiffer[size_t(r)] > 0) {
                band = r + 1;
                break;
            }
        if (band == 0 || whole.differing == 0 || band > cap || rows - band < std::max(32, rows / 2)) return {};
        Candidate rest = evaluateColumns(t, 0, S, top + band, end, nullptr, nullptr, nullptr);
        if (rest.differing > 0) return {};
        rest.changedTopRows = band;
        return rest;
    }

private:
    int overlapEnd(int t) const { return std::min(m_span.prevBottom - t, m_span.curBottom); }

    // Rows of the overlap next to a fixed bar in which cells differ: at the
    // top when there is a header, at the bottom when the previous frame has a
    // footer. Each run is at most kMaxFringe rows and must leave most of the
    // overlap.
    std::pair<int, int> fringe(const std::vector<int> &rowDiffer) const {
        const int rows = int(rowDiffer.size());
        int lead = 0, trail = 0;
        if (m_span.topSkip > 0)
            while (lead < kMaxFringe && lead < rows && rowDiffer[size_t(lead)] > 0) ++lead;
        if (m_span.prevBottom < m_prev.height())
            while (trail < kMaxFringe && trail < rows - lead && rowDiffer[size_t(rows - 1 - trail)] > 0) ++trail;
        // A longer run is no fringe: the rows there simply differ.
        if (lead == kMaxFringe && lead < rows && rowDiffer[size_t(lead)] > 0) lead = 0;
        if (trail == kMaxFringe && rows - 1 - trail >= lead && rowDiffer[size_t(rows - 1 - trail)] > 0) trail = 0;
        if (4 * (lead + trail) > rows) return {0, 0};
        return {lead, trail};
    }

    Candidate evaluateColumns(int t, int from, int to, int yFrom, int yTo, std::vector<int> *agree,
                              std::vector<int> *differ, std::vector<int> *rowDiffer) const {
        Candidate c;
        c.travel = t;
        int plainInNewer = 0;
        if (!m_valid || t < 0) return c;
        if (rowDiffer) rowDiffer->assign(size_t(std::max(0, yTo - yFrom)), 0);
        for (int y = yFrom; y < yTo; ++y) {
            const uint64_t *a = m_cur.row(y), *b = m_prev.row(y + t);
            const uint8_t *staticCur = &m_static[size_t(y) * S];
            const uint8_t *staticPrev = &m_static[size_t(y + t) * S];
            bool agreed = false, differed = false;
            int rowDiffering = 0;
            for (int s = from; s < to; ++s) {
                if (staticCur[s] || staticPrev[s]) continue;
                // A tile drawn since: counted as compared, as neither
                // evidence nor a difference.
                if (a[s] != b[s] && m_span.olderMayBeUnpainted && m_prev.flat(y + t, s) && !m_cur.flat(y, s)) {
                    ++c.filledCells;
                    ++c.compared;
                    continue;
                }
                if (m_span.olderMayBeUnpainted && a[s] != b[s] && m_cur.flat(y, s) && !m_prev.flat(y + t, s))
                    ++plainInNewer;
                // The page's background where the newer frame shows a
                // block's own plain colour (a code block's tile not drawn
                // yet): still a difference for placing the seam, which
                // plain cells can't single out, but worth drawing from the
                // newer frame once the rows placed it.
                if (m_span.olderMayBeUnpainted && a[s] != b[s] && m_prev.backgroundOver(y + t, m_cur, y, s))
                    ++c.backgroundCells;
                const bool drawnInBoth = !m_cur.flat(y, s) && !m_prev.flat(y + t, s);
                c.drawnInBoth += drawnInBoth;
                c.drawnDiffering += drawnInBoth && a[s] != b[s];
                if (a[s] == b[s]) {
                    if (m_cur.flat(y, s)) continue;
                    ++c.compared;
                    c.support += weight(s, a[s]);
                    agreed = true;
                    if (agree) ++(*agree)[size_t(s)];
                } else {
                    ++c.compared;
                    ++rowDiffering;
                    differed = true;
                    if (differ) ++(*differ)[size_t(s)];
                }
            }
            c.differing += rowDiffering;
            if (rowDiffer) (*rowDiffer)[size_t(y - yFrom)] = rowDiffering;
            if (agreed && !differed) ++c.confirmedRows;
        }
        // Cells at the edge of a tile drawn since differ in part; the cells
        // that agree must still outweigh them clearly. And the newer frame
        // must show nothing plain where the older was drawn: one half
        // painted itself may leave rows undrawn in both.
        const int agreeing = c.compared - c.differing - c.filledCells;
        c.consistent = c.compared > 0 && c.differing <= kMaxDiffering * c.compared &&
                       (c.filledCells == 0 || (agreeing >= 4 * c.differing && plainInNewer == 0));
        return c;
    }

    const FrameRows &m_prev;
    const FrameRows &m_cur;
    Span m_span;
    int S = 0;
    bool m_valid = false;
    int m_end = 0;
    std::vector<uint8_t> m_static;
    int m_contentCells = 0;
    int m_staticCells = 0;
    double m_staticSupport = 0;
};

bool agrees(const Candidate &c) {
    return c.consistent && c.support >= kMinSupport && c.confirmedRows >= 3;
}

}  // namespace

bool contradicted(const Candidate &c) {
    return c.compared >= 8 && c.differing >= kContradicted * c.compared;
}

bool contradictedWhereDrawn(const Candidate &c) {
    return c.drawnInBoth >= 8 && c.drawnDiffering >= kContradicted * c.drawnInBoth;
}

Candidate evaluate(const FrameRows &previous, const FrameRows &current, const Span &span, int travel) {
    const Pair pair(previous, current, span);
    return pair.evaluate(travel);
}

Result match(const FrameRows &previous, const FrameRows &current, const Span &span) {
    Result result;
    const Pair pair(previous, current, span);
    if (!pair.valid()) return result;
    result.hasContent = pair.contentCells() > 0;
    if (!result.hasContent) return result;

    // Nearly every cell with content is where it was: the page did not move
    // (whatever still differs is an animation or a caret).
    if (pair.staticCells() >= kUnmovedShare * pair.contentCells() && pair.staticSupport() >= kMinSupport) {
        Candidate still;
        still.travel = 0;
        still.support = pair.staticSupport();
        still.compared = pair.contentCells();
        still.differing = pair.contentCells() - pair.staticCells();
        still.consistent = true;
        result.agreeing.push_back(still);
        result.verdict = Verdict::unmoved;
        result.framesAreExact = true;
        return result;
    }

    const std::vector<int> votes = pair.vote();
    for (int t : votes) {
        const Candidate c = pair.evaluate(t);
        if (c.consistent && c.compared - c.differing >= 4) result.framesAreExact = true;
        if (agrees(c)) result.agreeing.push_back(c);
    }
    // No travel agrees over its whole overlap: one may below a band at the
    // top of the newer frame that changed (at most two fifths of it). So
    // may one where every travel that agrees does so only with columns at
    // the sides left out: on a page whose text keeps to one side, leaving
    // those columns out leaves a few plain cells that agree by chance,
    // while a header that pinned itself at the top hides the true travel.
    // Both then compete on their evidence.
    const bool onlyWithoutSides = std::all_of(result.agreeing.begin(), result.agreeing.end(),
                                              [](const Candidate &c) { return c.sideColumns > 0; });
    if (onlyWithoutSides) {
        const int cap = current.height() * 2 / 5;
        const auto agreed = [&result](int t) {
            return std::any_of(result.agreeing.begin(), result.agreeing.end(),
                               [t](const Candidate &c) { return c.travel == t; });
        };
        for (int t : votes) {
            if (agreed(t)) continue;
            const Candidate c = pair.belowChangedTop(t, cap);
            if (agrees(c)) result.agreeing.push_back(c);
        }
    }
    // Nor below such a band: the change may have moved the page by a
    // fraction of a row, each row then agreeing at the travel or its
    // neighbour.
    if (result.agreeing.empty()) {
        if (const auto c = LayoutShiftMatch::find(previous, current, span)) {
            result.agreeing.push_back(*c);
            result.framesAreExact = true;
        }
    }
    if (result.agreeing.empty()) return result;
    std::stable_sort(result.agreeing.begin(), result.agreeing.end(),
                     [](const Candidate &a, const Candidate &b) { return a.support > b.support; });
    // A rival: another travel about as well confirmed, or one whose rows
    // agree without a single differing cell where the best one's do not
    // (then the best one's extra evidence may come from rows that merely
    // look alike further along).
    const Candidate &best = result.agreeing.front();
    const bool rival = std::any_of(result.agreeing.begin() + 1, result.agreeing.end(), [&best](const Candidate &c) {
        return c.support >= kRivalShare * best.support ||
               (best.differing > 0 && c.differing == 0 && c.support >= kRivalShare * kRivalShare * best.support);
    });
    result.verdict = rival ? Verdict::ambiguous : Verdict::unique;
    return result;
}

QString describe(const Candidate &c) {
    return QStringLiteral("%1px (support %2, %3/%4 differ%5%6%7%8%9%10)")
        .arg(c.travel)
        .arg(c.support, 0, 'f', 0)
        .arg(c.differing)
        .arg(c.compared)
        .arg(c.sideColumns ? QStringLiteral(", %1 side column(s) left out").arg(c.sideColumns) : QString())
        .arg(c.fringeRows ? QStringLiteral(", %1 row(s) at a bar's edge left out").arg(c.fringeRows) : QString())
        .arg(c.changedTopRows ? QStringLiteral(", %1 row(s) at the top changed").arg(c.changedTopRows) : QString())
        .arg(c.filledCells ? QStringLiteral(", %1 cell(s) painted only in the newer frame").arg(c.filledCells)
                           : QString())
        .arg(c.backgroundCells
                 ? QStringLiteral(", %1 cell(s) of background where the newer frame is plain").arg(c.backgroundCells)
                 : QString())
        .arg(c.shiftedRows
                 ? QStringLiteral(", %1 row(s) agree a row apart: the layout moved by part of a row").arg(c.shiftedRows)
                 : QString());
}

}  // namespace ExactSeamMatch
