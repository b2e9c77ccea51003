#include "scroll/GridSeamSearch.h"

#include "support/AppLog.h"
#include "scroll/FrameComparison.h"
#include "scroll/PageMotionAnalyzer.h"
#include "scroll/ScrollSeamPolicy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace GridSeamSearch {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kGridCols = 64;
constexpr int kGridRows = 32;
// A row of a seam grid counts when its luma spreads more than this.
constexpr double kTexturedRow = 6.0;
// A seam search is accepted below this score (and below half its baseline).
constexpr double kAcceptScore = 22.0;
// A cut whose textured rows differ by this much (median of row means) does
// not line up.
constexpr double kRefutedRows = 10.0;
// A seam whose textured rows differ by less than this (median) lines up.
constexpr double kLinedUp = 1.0;
// How far (rows) single-row profiles may move a seam found on the grid: on a
// wide page with a narrow column of text the grid's rows average mostly empty
// bins, and a seam a few rows off still scores well there.
constexpr int kRefineRows = 24;
// Scores this close count as a tie.
constexpr double kTie = 0.5;

bool accepted(const SearchResult &r) {
    return r.score < kAcceptScore && r.score < 0.5 * r.baseline;
}

// The values one seam's searches share.

class SeamSearch {
public:
    SeamSearch(const Frame &previous, const Frame &current, int prevBottom, int topSkip, int band,
               std::optional<int> measured, std::optional<int> expectedTravel, bool isFinal)
        : m_previous(previous),
          m_current(current),
          m_prevBottom(prevBottom),
          m_topSkip(topSkip),
          m_band(band),
          m_measured(measured),
          m_expectedTravel(expectedTravel),
          m_isFinal(isFinal) {}

    SearchResult search(int from, int to, std::optional<int> preferred) {
        if (from >= to) return {from, score(from), kInf};
        const int step = to - from < 384 ? 8 : std::min(16, (to - from) / 48);

        int bestOverlap = from;
        double bestScore = kInf;
        auto update = [&](int o, double s) {
            if (s < bestScore - kTie) {
                bestOverlap = o;
                bestScore = s;
            } else if (preferred && s <= bestScore + kTie &&
                       std::abs(o - *preferred) < std::abs(bestOverlap - *preferred)) {
                bestOverlap = o;
                bestScore = std::min(bestScore, s);
            }
        };

        // Coarse pass, from the largest overlap down.
        std::vector<double> collected;
        for (int o = to; o >= from; o -= step) {
            if (!admissible(o)) continue;
            const double s = score(o);
            if (!std::isfinite(s)) continue;
            collected.push_back(s);
            update(o, s);
        }
        if (!std::isfinite(bestScore)) return {from, kInf, kInf};

        // Fine pass in steps of 2 within one coarse step of the best.
        const int b = bestOverlap;
        const int low = std::max(from, b - step);
        for (int o = std::min(to, b + step); o >= low; o -= 2) {
            if (!admissible(o)) continue;
            const double s = score(o);
            if (std::isfinite(s)) update(o, s);
        }

        // Steps of 2 (and grids of 32 rows over overlaps of hundreds) leave
        // the seam a row or two off whenever the travel is odd: score the
        // neighbours within one coarse step again with single-row profiles and
        // move to the one that lines up best. The search's own score still
        // decides whether the seam is accepted.
        const int refined = refine(bestOverlap, from, to, std::max(step, kRefineRows));
        if (refined != bestOverlap) {
            // The better aligned overlap carries its own (lower) grid score
            // as the evidence for accepting the seam.
            const double s = score(refined);
            if (std::isfinite(s)) bestScore = std::min(bestScore, s);
            bestOverlap = refined;
        }

        std::sort(collected.begin(), collected.end());
        return {bestOverlap, bestScore, collected[collected.size() / 2]};
    }

private:
    int refine(int b, int from, int to, int step) {
        RowScore bestRow = rowScore(m_previous, m_current, m_prevBottom, m_topSkip, b);
        int best = b;
        for (int o = std::max(from, b - step); o <= std::min(to, b + step); ++o) {
            if (o == b || !admissible(o)) continue;
            const RowScore s = rowScore(m_previous, m_current, m_prevBottom, m_topSkip, o);
            if (!s.isFinite()) continue;
            if (s < bestRow || (s == bestRow && std::abs(o - b) < std::abs(best - b))) {
                bestRow = s;
                best = o;
            }
        }
        return best;
    }

    bool admissible(int o) const {
        const int t = std::max(0, m_band - o);
        bool checkMeasured = false;
        if (m_expectedTravel) {
            const int e = *m_expectedTravel;
            const int tolE = ScrollSeamPolicy::travelTolerance(e);
            if (m_isFinal ? t > e + tolE : std::abs(t - e) > tolE) return false;
            if (m_measured) {
                const int m = *m_measured;
                checkMeasured = m_isFinal ? m <= e + tolE : std::abs(m - e) <= tolE;
            }
        } else {
            checkMeasured = m_measured.has_value();
        }
        if (checkMeasured) {
            const int m = *m_measured;
            if (std::abs(t - m) > ScrollSeamPolicy::travelTolerance(m)) return false;
        }
        return true;
    }

    double score(int o) {
        const auto it = m_scores.find(o);
        if (it != m_scores.end()) return it->second;
        const double s = scoreOverlap(m_previous, m_current, m_prevBottom, m_topSkip, o);
        m_scores.emplace(o, s);
        return s;
    }

    const Frame &m_previous;
    const Frame &m_current;
    int m_prevBottom, m_topSkip, m_band;
    std::optional<int> m_measured, m_expectedTravel;
    bool m_isFinal;
    std::unordered_map<int, double> m_scores;
};

}  // namespace

Frame Frame::prepare(const QImage &frame) {
    Frame f;
    f.image = FrameComparison::normalized(frame);
    f.table = LumaRowTable(f.image, kGridCols);
    const int height = f.table.height();
    f.rowProfiles.resize(size_t(std::max(0, height)) * kGridCols);
    f.rowTextured.resize(size_t(std::max(0, height)));
    for (int y = 0; y < height; ++y) {
        float *row = &f.rowProfiles[size_t(y) * kGridCols];
        f.table.rowLuma(y, row);
        double sum = 0, sq = 0;
        for (int c = 0; c < kGridCols; ++c) {
            sum += row[c];
            sq += double(row[c]) * row[c];
        }
        const double mean = sum / kGridCols;
        f.rowTextured[size_t(y)] = std::sqrt(std::max(0.0, sq / kGridCols - mean * mean)) > kTexturedRow ? 1 : 0;
    }
    return f;
}

RowScore rowScore(const Frame &previous, const Frame &current, int prevBottom, int topSkip, int overlap) {
    if (overlap <= 0 || prevBottom - overlap < 0 || prevBottom > previous.table.height() ||
        topSkip + overlap > current.table.height() || previous.table.bins() != current.table.bins())
        return {};
    thread_local std::vector<float> diffs;
    diffs.clear();
    double total = 0;
    for (int r = 0; r < overlap; ++r) {
        const int py = prevBottom - overlap + r;
        if (!previous.rowTextured[size_t(py)]) continue;
        const float *a = &previous.rowProfiles[size_t(py) * kGridCols];
        const float *b = &current.rowProfiles[size_t(topSkip + r) * kGridCols];
        float diff = 0;
        for (int c = 0; c < kGridCols; ++c) diff += std::fabs(a[c] - b[c]);
        diffs.push_back(diff / kGridCols);
        total += diff / kGridCols;
    }
    if (diffs.size() <= 3) return {};
    std::nth_element(diffs.begin(), diffs.begin() + diffs.size() / 2, diffs.end());
    return {diffs[diffs.size() / 2], total / double(diffs.size())};
}

double scoreOverlap(const Frame &previous, const Frame &current, int prevBottom, int topSkip, int overlap) {
    thread_local std::vector<uint8_t> a, b;
    if (overlap <= 0) return kInf;
    if (!previous.table.grid(prevBottom - overlap, overlap, kGridRows, a)) return kInf;
    if (!current.table.grid(topSkip, overlap, kGridRows, b)) return kInf;
    if (a.size() != b.size()) return kInf;
    const int cols = previous.table.bins();
    double diffs[kGridRows];
    int counted = 0;
    for (int r = 0; r < kGridRows; ++r) {
        const uint8_t *ra = &a[size_t(r) * cols];
        const uint8_t *rb = &b[size_t(r) * cols];
        double sum = 0, sq = 0, diff = 0;
        for (int c = 0; c < cols; ++c) {
            const double v = ra[c];
            sum += v;
            sq += v * v;
            diff += std::abs(int(ra[c]) - int(rb[c]));
        }
        const double mean = sum / cols;
        const double sd = std::sqrt(std::max(0.0, sq / cols - mean * mean));
        if (sd > kTexturedRow) diffs[counted++] = diff / cols;
    }
    if (counted <= 3) return kInf;
    std::sort(diffs, diffs + counted);
    return diffs[counted / 2];
}

Seam bestSeam(const Frame &previous, const Frame &current, int header, int footer, std::optional<int> expectedOverlap,
              bool isFinal) {
    const int height = current.image.height();
    const int topSkip = std::min(std::max(0, height - 24), header);
    const int usable = height - topSkip;
    if (usable < 33) return {0, topSkip, 0.0, SeamDecision::pixelMatch};
    int prevBottom = previous.image.height() - footer;
    const int maxOverlap = prevBottom > 0 ? std::min(usable, prevBottom) : 1;
    prevBottom = std::max(prevBottom, 1);
    if (maxOverlap < 17) return {0, topSkip, 0.0, SeamDecision::pixelMatch};
    const int band = std::max(0, prevBottom - topSkip);

    std::optional<int> eBand, expectedTravel;
    if (expectedOverlap) {
        eBand = *expectedOverlap - topSkip - footer;
        expectedTravel = std::max(0, band - *eBand);
    }

    std::optional<int> measured, trusted;
    if (band > 64) {
        const auto m = PageMotionAnalyzer::measureTravel(previous.image, current.image,
                                                         QRectF(0, topSkip, current.image.width(), band));
        if (expectedOverlap) {
            if (m) measured = m->delta;
            trusted = ScrollSeamPolicy::trustedMeasuredTravel(measured, expectedTravel, isFinal);
        } else {
            if (m && m->agreement >= 0.03) measured = m->delta;
            trusted = measured;
        }
        if (m) {
            logg(LogArea::capture,
                 QString::asprintf("    seam motion — measured %dpx at %.2f agreement, expected ", m->delta,
                                   m->agreement) +
                     (expectedTravel ? QStringLiteral("%1px").arg(*expectedTravel) : QStringLiteral("none")) +
                     (trusted ? QString() : QStringLiteral(" (measurement rejected)")));
        }
    }

    SeamSearch seamSearch(previous, current, prevBottom, topSkip, band, measured, expectedTravel, isFinal);

    // The measured travel only narrows the search. A weak measurement (few
    // textured cells, a vertical edge or identical rows that match at many
    // travels) can rule out the true seam: the search then fails, or settles
    // on the edge of its window, and the frame is cut at a wrong travel,
    // losing or repeating content. Unless the seam found lines up to the row,
    // look once more without the measurement and take a clear pixel match
    // that lines up better.
    std::optional<SeamSearch> unconstrained;
    auto secondOpinion = [&](std::optional<int> from, const RowScore &reference) -> std::optional<Seam> {
        if (!measured || reference.median < kLinedUp) return std::nullopt;
        if (!unconstrained)
            unconstrained.emplace(previous, current, prevBottom, topSkip, band, std::nullopt, expectedTravel, isFinal);
        const SearchResult free = unconstrained->search(from.value_or(16), maxOverlap, eBand);
        const int freeTravel = std::max(0, band - free.overlap);
        const bool ruledOut = std::abs(freeTravel - *measured) > ScrollSeamPolicy::travelTolerance(*measured);
        if (!ruledOut || !accepted(free)) return std::nullopt;
        if (!(rowScore(previous, current, prevBottom, topSkip, free.overlap) < reference)) return std::nullopt;
        logg(LogArea::capture, QStringLiteral("  measured travel %1px overruled by a pixel match at %2px travel")
                                   .arg(*measured)
                                   .arg(freeTravel));
        return Seam{free.overlap, topSkip + free.overlap, free.score, SeamDecision::pixelMatch};
    };
    // The overlap near `guess` (within kRefineRows) whose single rows line up
    // best.
    auto bestRowsNear = [&](int guess) {
        int best = guess;
        RowScore bestScore = rowScore(previous, current, prevBottom, topSkip, guess);
        for (int o = std::max(16, guess - kRefineRows); o <= std::min(maxOverlap, guess + kRefineRows); ++o) {
            const RowScore s = rowScore(previous, current, prevBottom, topSkip, o);
            if (s < bestScore) {
                bestScore = s;
                best = o;
            }
        }
        return std::make_pair(best, bestScore);
    };
    auto matched = [&](const SearchResult &found) {
        const Seam seam{found.overlap, topSkip + found.overlap, found.score, SeamDecision::pixelMatch};
        const RowScore rows = rowScore(previous, current, prevBottom, topSkip, found.overlap);
        if (rows.median < kLinedUp) return seam;
        // The match does not line up to the row. Where the trusted travel or
        // the commanded distance gives a cut whose rows do, take that one.
        std::vector<int> guesses;
        if (trusted) guesses.push_back(std::min(std::max(16, band - *trusted), maxOverlap));
        if (eBand && *eBand >= 16 && *eBand <= maxOverlap) guesses.push_back(*eBand);
        for (int guess : guesses) {
            const auto [o, s] = bestRowsNear(guess);
            if (s.median < kLinedUp && s < rows) return Seam{o, topSkip + o, found.score, SeamDecision::pixelMatch};
        }
        if (auto better = secondOpinion(16, rows)) return *better;
        return seam;
    };

    SearchResult r;
    if (expectedOverlap) {
        if (*eBand <= 15) {
            logg(LogArea::capture, QStringLiteral("  scrolled past the usable band (header %1px + footer %2px leaves "
                                                  "no overlap) — keeping whole frame, content may be missing")
                                       .arg(topSkip)
                                       .arg(footer));
            return {0, topSkip, 0.0, SeamDecision::keptWhole};
        }
        const int lo = std::max(16, int(0.3 * *eBand));
        const int hi = isFinal ? maxOverlap : std::min(maxOverlap, std::max(lo + 2, int(2.0 * *eBand)));
        r = seamSearch.search(lo, hi, eBand);
        if (accepted(r)) return matched(r);
        logg(LogArea::capture,
             QString::asprintf("  no seam near expected %dpx (best %dpx @ %.2f, typical %.2f) — widening search",
                               *eBand, r.overlap, r.score, r.baseline));
    }
    r = seamSearch.search(16, maxOverlap, eBand);
    if (accepted(r)) return matched(r);
    if (measured) {
        const int atMeasured = std::min(std::max(0, band - *measured), maxOverlap);
        if (auto better = secondOpinion(16, rowScore(previous, current, prevBottom, topSkip, atMeasured)))
            return *better;
    }

    int measuredOverlap = 0;
    if (trusted) {
        int overlap = std::min(std::max(0, band - *trusted), maxOverlap);
        // Check the cut against single rows where the strip has texture:
        // line it up to the row, and refuse a travel whose rows plainly do
        // not match (a chance measurement on a nearly empty band), which
        // would otherwise lose or repeat content without a word.
        RowScore atMeasured = rowScore(previous, current, prevBottom, topSkip, overlap);
        for (int o = std::max(1, overlap - 8); o <= std::min(maxOverlap, overlap + 8); ++o) {
            const RowScore s = rowScore(previous, current, prevBottom, topSkip, o);
            if (s < atMeasured) {
                atMeasured = s;
                overlap = o;
            }
        }
        if (atMeasured.isFinite() && atMeasured.median >= kRefutedRows) {
            logg(LogArea::capture, QStringLiteral("  measured travel %1px does not line up — not used").arg(*trusted));
            trusted.reset();
        }
        measuredOverlap = overlap;
    }
    if (trusted) {
        const int overlap = measuredOverlap;
        logg(LogArea::capture,
             QStringLiteral("  measured travel %1px").arg(*trusted) +
                 (*trusted < 16 ? QStringLiteral(" — the page is pinned, not scrolling") : QString()));
        return {overlap, topSkip + overlap, r.score, SeamDecision::measuredGeometry};
    }
    if (expectedOverlap && *eBand >= 16 && *eBand <= maxOverlap) {
        logg(LogArea::capture, QStringLiteral("  no texture to match — falling back to the commanded distance"));
        return {*eBand, topSkip + *eBand, r.score, SeamDecision::measuredGeometry};
    }
    return {r.overlap, topSkip, r.score, SeamDecision::keptWhole};
}

}  // namespace GridSeamSearch
