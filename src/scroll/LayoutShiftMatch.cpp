#include "scroll/LayoutShiftMatch.h"

#include <algorithm>
#include <vector>

namespace LayoutShiftMatch {

namespace {

// Travels the vote puts forward for the check.
constexpr int kShiftCandidates = 8;
// A cell held by more rows of the older frame than this is no evidence.
constexpr int kMaxShiftMultiplicity = 64;

// The rows of two frames, compared one row of the newer frame at a time
// with a row of the older. Cells equal at the same place in both frames
// (a fixed sidebar, a floating button) are left out, as the exact match
// leaves them out.
class ShiftedRows {
public:
    ShiftedRows(const FrameRows &previous, const FrameRows &current, const ExactSeamMatch::Span &span)
        : m_prev(previous), m_cur(current), m_span(span), m_segments(previous.segments()) {
        m_valid = !previous.isNull() && !current.isNull() && previous.width() == current.width() &&
                  previous.segments() == current.segments() && span.topSkip >= 0 &&
                  span.prevBottom <= previous.height() && span.curBottom <= current.height() &&
                  span.topSkip < std::min(span.prevBottom, span.curBottom);
        if (!m_valid) return;
        const int end = std::min(span.prevBottom, span.curBottom);
        m_static.assign(size_t(std::max(previous.height(), current.height())) * size_t(m_segments), 0);
        for (int y = span.topSkip; y < end; ++y)
            for (int s = 0; s < m_segments; ++s)
                if (previous.hash(y, s) == current.hash(y, s) && !previous.flat(y, s))
                    m_static[size_t(y) * size_t(m_segments) + size_t(s)] = 1;
    }

    bool valid() const { return m_valid; }
    int band() const { return m_span.prevBottom - m_span.topSkip; }

    // The travels the newer frame's cells point to in the older frame, most
    // rarity-weighted votes first.
    std::vector<int> vote() const {
        std::vector<double> votes(size_t(std::max(0, band())), 0.0);
        for (int y = m_span.topSkip; y < m_span.curBottom; ++y)
            for (int s = 0; s < m_segments; ++s) {
                if (m_cur.flat(y, s) || isStatic(y, s)) continue;
                const auto [lo, hi] = m_prev.rowsWith(s, m_cur.hash(y, s));
                const int m = int(hi - lo);
                if (m == 0 || m > kMaxShiftMultiplicity) continue;
                for (auto *p = lo; p != hi; ++p) {
                    const int t = p->second - y;
                    if (t < 1 || t >= band() || p->second >= m_span.prevBottom) continue;
                    votes[size_t(t)] += 1.0 / m;
                }
            }
        std::vector<int> order;
        for (int t = 1; t < int(votes.size()); ++t)
            if (votes[size_t(t)] > 0) order.push_back(t);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return votes[size_t(a)] > votes[size_t(b)]; });
        if (int(order.size()) > kShiftCandidates) order.resize(kShiftCandidates);
        return order;
    }

    // Whether row `y` of the newer frame holds a cell with content that is
    // not fixed on the screen.
    bool hasContent(int y) const {
        for (int s = 0; s < m_segments; ++s)
            if (!m_cur.flat(y, s) && !isStatic(y, s)) return true;
        return false;
    }

    // Whether row `y` of the newer frame shows the older frame's row `y + t`
    // cell for cell (fixed cells left out); what it compared.
    struct RowCheck {
        bool agrees = false;
        int compared = 0;    // cells with content in either frame
        int differing = 0;   // of those, cells that differ
        double support = 0;  // rarity of the agreeing cells
    };
    RowCheck row(int y, int t) const {
        RowCheck r;
        const int py = y + t;
        if (t < 1 || py < 0 || py >= m_span.prevBottom) return r;
        for (int s = 0; s < m_segments; ++s) {
            if (isStatic(y, s) || isStatic(py, s)) continue;
            const uint64_t h = m_cur.hash(y, s);
            if (h != m_prev.hash(py, s)) {
                ++r.compared;
                ++r.differing;
                continue;
            }
            if (m_cur.flat(y, s)) continue;
            ++r.compared;
            const int m = std::max(1, m_prev.multiplicity(s, h));
            if (m <= kMaxShiftMultiplicity) r.support += 1.0 / m;
        }
        r.agrees = r.differing == 0 && r.compared > 0;
        return r;
    }

    int overlapEnd(int t) const { return std::min(m_span.prevBottom - t, m_span.curBottom); }
    int topSkip() const { return m_span.topSkip; }
    int segments() const { return m_segments; }

private:
    bool isStatic(int y, int s) const {
        const size_t i = size_t(y) * size_t(m_segments) + size_t(s);
        return i < m_static.size() && m_static[i] != 0;
    }

    const FrameRows &m_prev;
    const FrameRows &m_cur;
    ExactSeamMatch::Span m_span;
    int m_segments = 0;
    bool m_valid = false;
    std::vector<uint8_t> m_static;
};

struct PairCheck {
    ExactSeamMatch::Candidate candidate;
    int agreeing = 0;  // rows agreeing at the travel or its neighbour
    int neighbour = 0;
};

// The travel `t` with its neighbour `n` checked below the band of changed
// rows at the top of the newer frame (every row above the first that agrees
// at either, at most `cap` rows).
std::optional<PairCheck> check(const ShiftedRows &rows, int t, int n, int cap) {
    const int top = rows.topSkip();
    const int end = rows.overlapEnd(t);
    int first = -1;
    for (int y = top; y < end && first < 0; ++y)
        if (rows.hasContent(y) && (rows.row(y, t).agrees || rows.row(y, n).agrees)) first = y;
    if (first < 0 || first - top > cap) return std::nullopt;
    // Most of the overlap lies below the changed band.
    if (end - first < std::max(32, (end - top) / 2)) return std::nullopt;
    PairCheck c;
    c.neighbour = n;
    ExactSeamMatch::Candidate &k = c.candidate;
    k.travel = t;
    int content = 0, atTravel = 0, atNeighbour = 0;
    for (int y = first; y < end; ++y) {
        if (!rows.hasContent(y)) continue;
        const ShiftedRows::RowCheck here = rows.row(y, t);
        const ShiftedRows::RowCheck next = here.agrees ? ShiftedRows::RowCheck{} : rows.row(y, n);
        // Nothing left to compare once the cells fixed on the screen are
        // left out (a block's edge, the same in every row at one place).
        if (here.compared == 0 && next.compared == 0) continue;
        ++content;
        if (here.agrees) {
            ++atTravel;
            k.support += here.support;
            k.compared += here.compared;
            continue;
        }
        if (next.agrees) {
            ++atNeighbour;
            k.support += next.support;
            k.compared += next.compared;
            continue;
        }
        // A row that agrees at neither: an element drawn off the rows
        // (a shape blended at a fraction of a row) differs in a cell or two.
        const ShiftedRows::RowCheck &closer = next.differing < here.differing ? next : here;
        k.compared += closer.compared;
        k.differing += closer.differing;
    }
    // No row a row apart: whatever changed, it was no fraction of a row.
    if (content < kMinRows || atTravel < kMinRows || atTravel < atNeighbour || atNeighbour == 0) return std::nullopt;
    if (atTravel + atNeighbour < kMinAgreeingRows * content) return std::nullopt;
    if (k.differing > kMaxDiffering * k.compared) return std::nullopt;
    if (k.support < ExactSeamMatch::kMinSupport) return std::nullopt;
    k.confirmedRows = atTravel;
    k.shiftedRows = atNeighbour;
    k.changedTopRows = first - top;
    k.consistent = true;
    c.agreeing = atTravel + atNeighbour;
    return c;
}

}  // namespace

std::optional<ExactSeamMatch::Candidate> find(const FrameRows &previous, const FrameRows &current,
                                              const ExactSeamMatch::Span &span) {
    const ShiftedRows rows(previous, current, span);
    if (!rows.valid()) return std::nullopt;
    const int cap = current.height() * 2 / 5;
    std::vector<PairCheck> found;
    for (int t : rows.vote())
        for (int n : {t - 1, t + 1}) {
            if (n < 1) continue;
            if (auto c = check(rows, t, n, cap)) found.push_back(*c);
        }
    if (found.empty()) return std::nullopt;
    const auto best = std::max_element(found.begin(), found.end(), [](const PairCheck &a, const PairCheck &b) {
        return a.agreeing < b.agreeing || (a.agreeing == b.agreeing && a.candidate.support < b.candidate.support);
    });
    // Another pair of travels that explains the overlap as well, apart from
    // this one by more than the row that rounding takes: the rows repeat, and
    // nothing here tells which is the travel.
    const int t = best->candidate.travel, n = best->neighbour;
    for (const PairCheck &c : found) {
        const int u = c.candidate.travel;
        if (std::min({std::abs(u - t), std::abs(u - n)}) > 1) return std::nullopt;
    }
    return best->candidate;
}

}  // namespace LayoutShiftMatch
