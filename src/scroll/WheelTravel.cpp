#include "scroll/WheelTravel.h"

#include "scroll/ExactSeamMatch.h"
#include "scroll/ScrollbarGauge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace WheelTravel {

// Rows at the top of `current` that differ from what `previous` showed
// `travel` rows lower, where every row below them, down to the overlap's
// end, agrees: an element that has just stuck to the top (a table heading
// that scrolls with the page until it reaches the top, then stays) covers
// them. 0 when there is no such band, or the rows below it hold nothing
// (plain space agrees at any travel).
int newlyStuckRows(const FrameRows &previous, const FrameRows &current, int travel, int cap) {
    const int overlap = std::min(previous.height() - travel, current.height());
    if (travel <= 0 || overlap <= 0) return 0;
    int band = 0;
    for (int y = overlap - 1; y >= 0; --y) {
        if (current.rowHash(y) != previous.rowHash(y + travel)) {
            band = y + 1;
            break;
        }
    }
    // The rows that agree must be most of the overlap and carry content.
    if (band == 0 || band > cap || overlap - band < std::max(32, overlap / 2)) return 0;
    for (int y = band; y < overlap; ++y)
        for (int seg = 0; seg < current.segments(); ++seg)
            if (!current.flat(y, seg)) return band;
    return 0;
}

namespace {

// Rows the same at the same place at either edge are a fixed bar (or plain
// space): the travel is read between them.
ExactSeamMatch::Span betweenFixedEdges(const FrameRows &previous, const FrameRows &current) {
    const int height = std::min(previous.height(), current.height());
    const int cap = height * 2 / 5;
    int top = 0, bottom = 0;
    while (top < cap && previous.rowHash(top) == current.rowHash(top)) ++top;
    while (bottom < cap &&
           previous.rowHash(previous.height() - 1 - bottom) == current.rowHash(current.height() - 1 - bottom))
        ++bottom;
    if (top == cap && bottom == cap) top = bottom = 0;  // the frames agree throughout: let the match say so
    return {top, previous.height() - bottom, current.height() - bottom};
}

}  // namespace

Evidence measure(const FrameRows &previous, const FrameRows &current, std::optional<int> commanded) {
    Evidence e;
    const int height = std::min(previous.height(), current.height());
    const int cap = height * 2 / 5;
    const ExactSeamMatch::Span span = betweenFixedEdges(previous, current);
    const ExactSeamMatch::Result r = ExactSeamMatch::match(previous, current, span);
    if (commanded && *commanded > 0) {
        // Plain or striped rows that line up with the command count: only a
        // differing cell rules it out. A background that repeats with a
        // period the travel is a multiple of looks the same at the same
        // place in both frames, so the edges read as fixed bars and can
        // leave too few rows between them for the command; the whole frame
        // is checked then, which a real fixed bar over moving content fails.
        const ExactSeamMatch::Span whole{0, previous.height(), current.height()};
        const ExactSeamMatch::Span &checked = *commanded < span.prevBottom - span.topSkip ? span : whole;
        if (*commanded < checked.prevBottom - checked.topSkip) {
            const ExactSeamMatch::Candidate c = ExactSeamMatch::evaluate(previous, current, checked, *commanded);
            e.commandAgrees = c.differing == 0;
        }
    }
    e.hasContent = r.hasContent;
    for (const auto &c : r.agreeing) e.travels.push_back(c.travel);
    e.layoutShifted = r.best() && r.best()->shiftedRows > 0;
    switch (r.verdict) {
        case ExactSeamMatch::Verdict::noEvidence:
            e.kind = Evidence::Kind::none;
            e.travels.clear();
            break;
        case ExactSeamMatch::Verdict::unmoved:
            e.kind = Evidence::Kind::unmoved;
            break;
        case ExactSeamMatch::Verdict::unique:
            e.kind = Evidence::Kind::unique;
            break;
        case ExactSeamMatch::Verdict::ambiguous: {
            // Repeated rows fit several travels about equally, but settled
            // frames of a page are exact copies: where only one travel makes
            // every cell of the overlap agree (something unique in view, such
            // as the page's end), that one is the travel.
            std::vector<int> exact;
            for (const auto &c : r.agreeing)
                if (c.differing == 0) exact.push_back(c.travel);
            if (exact.size() == 1) {
                e.kind = Evidence::Kind::unique;
                e.travels = exact;
            } else {
                e.kind = Evidence::Kind::ambiguous;
                // The match lists the best-supported travels only; a long
                // step over repeated rows can leave the command out of them
                // although its overlap agrees cell for cell.
                const bool listed = std::any_of(e.travels.begin(), e.travels.end(),
                                                [&](int t) { return std::abs(t - *commanded) <= 1; });
                if (e.commandAgrees && !listed) e.travels.push_back(*commanded);
            }
            break;
        }
    }
    if (e.kind == Evidence::Kind::none && commanded && *commanded > 0) {
        if (const int stuck = newlyStuckRows(previous, current, *commanded, cap)) {
            e.kind = Evidence::Kind::unique;
            e.travels = {*commanded};
            e.commandAgrees = true;
            e.stuckRows = stuck;
            return e;
        }
    }
    // The same pixels throughout, with too little in them to single out a
    // travel (plain rows, or but the top rows of a line at the area's
    // bottom edge, as at a page's end below a blank stretch): as good as
    // unmoved, and marked as frames that can't tell, so the scrollbar has
    // its say on whether the page moved by whole repeats or reached its end.
    if (e.kind == Evidence::Kind::none && previous.height() == current.height()) {
        bool same = true;
        for (int y = 0; same && y < previous.height(); ++y) same = previous.rowHash(y) == current.rowHash(y);
        if (same) {
            e.kind = Evidence::Kind::unmoved;
            e.plainSame = true;
        }
    }
    return e;
}

void movedByWholeRepeats(Evidence &e) {
    if (!e.plainSame) return;
    e.kind = Evidence::Kind::none;
    e.plainSame = false;
    e.travels.clear();
}

namespace {

bool near(int a, int b) {
    return std::abs(a - b) <= 1;
}

}  // namespace

Decision decide(const Evidence &e, std::optional<int> commanded, bool commandConfirmed) {
    using K = Evidence::Kind;
    if (e.kind == K::unmoved) return {0, true, QStringLiteral("unmoved")};
    if (commanded) {
        for (int t : e.travels) {
            if (!near(t, *commanded)) continue;
            if (e.kind == K::unique) return {t, true, QStringLiteral("rows and command agree")};
            return {t, true, QStringLiteral("the command picks one of the fitting travels"), true};
        }
    }
    if (e.kind == K::unique) {
        // The commanded travel lines up cell for cell as well (plain or
        // striped rows with a speck of content): the rows single nothing
        // out. The confirmed command is the likelier travel.
        // The click's size, measured and confirmed by earlier steps, agrees
        // with the command: the command is the travel, as long as the page
        // moves on (at its end it moves less than commanded).
        if (commanded && e.commandAgrees) {
            if (commandConfirmed)
                return {*commanded, true,
                        QStringLiteral("the rows fit another travel as well as the command; the measured click "
                                       "picks the command"),
                        true};
            return {e.travels.front(), false, QStringLiteral("the rows fit another travel as well as the command")};
        }
        return {e.travels.front(), true, QStringLiteral("rows single it out")};
    }
    if (e.kind == K::ambiguous) {
        // The page moved less than commanded (it ended) or more; the rows
        // can't tell which of the fitting travels.
        int chosen = e.travels.front();
        if (commanded) {
            for (int t : e.travels)
                if (std::abs(t - *commanded) < std::abs(chosen - *commanded)) chosen = t;
        }
        return {chosen, false, QStringLiteral("the rows fit several travels, none the commanded one")};
    }
    // Nothing in the overlap to go on, or only rows too plain to single out
    // a travel (stripes, a repeating background) that line up with the
    // command cell for cell: they move as commanded once the clicks have
    // been seen to move the page exactly — until the page ends.
    if (commanded && commandConfirmed && (!e.hasContent || e.commandAgrees))
        return {*commanded, true,
                e.hasContent ? QStringLiteral("plain rows line up with the confirmed command")
                             : QStringLiteral("plain overlap, the confirmed command"),
                true};
    return {commanded, false, QStringLiteral("no rows agree")};
}

namespace {

// Per-click travels each probe allows: every agreeing travel divided by its
// clicks, when it divides evenly (within a pixel). Probes that saw nothing
// are left out.
std::vector<std::vector<int>> allowedPerClick(const std::vector<Probe> &probes) {
    std::vector<std::vector<int>> allowed;
    for (const Probe &p : probes) {
        if (p.clicks <= 0 || p.evidence.travels.empty() || p.evidence.kind == Evidence::Kind::unmoved) continue;
        std::vector<int> per;
        for (int t : p.evidence.travels) {
            const int each = (t + p.clicks / 2) / p.clicks;
            if (each >= 1 && std::abs(each * p.clicks - t) <= 1) per.push_back(each);
        }
        if (!per.empty()) allowed.push_back(std::move(per));
    }
    return allowed;
}

// Probes that disagree: a click that showed late lands on the next probe
// (two clicks' travel for one), a page taken at rest on its way splits a
// click's over two. The size that more probes single out than any other, at
// least two of them, is the click's: each of those moved exactly by it,
// while a late or split click gives a travel of its own that no other probe
// repeats. Probes whose rows fit several sizes don't count.
std::optional<int> mostSingledOut(const std::vector<std::vector<int>> &allowed) {
    std::vector<std::pair<int, int>> counts;  // size, probes
    for (const std::vector<int> &per : allowed) {
        if (per.size() != 1) continue;
        const auto found = std::find_if(counts.begin(), counts.end(),
                                        [&per](const std::pair<int, int> &c) { return near(c.first, per.front()); });
        if (found != counts.end())
            ++found->second;
        else
            counts.emplace_back(per.front(), 1);
    }
    std::sort(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    if (counts.empty() || counts.front().second < 2 || (counts.size() > 1 && counts[1].second == counts.front().second))
        return std::nullopt;
    return counts.front().first;
}

std::vector<int> commonTo(const std::vector<std::vector<int>> &allowed) {
    std::vector<int> common;
    if (allowed.empty()) return common;
    for (int candidate : allowed.front()) {
        const bool everywhere = std::all_of(allowed.begin() + 1, allowed.end(), [candidate](const std::vector<int> &v) {
            return std::any_of(v.begin(), v.end(), [candidate](int t) { return near(t, candidate); });
        });
        const bool seen = std::any_of(common.begin(), common.end(), [candidate](int t) { return near(t, candidate); });
        if (everywhere && !seen) common.push_back(candidate);
    }
    return common;
}

}  // namespace

std::optional<int> pixelsPerClick(const std::vector<Probe> &probes) {
    const std::vector<std::vector<int>> allowed = allowedPerClick(probes);
    if (allowed.size() < 2) return std::nullopt;
    // The one travel every probe allows. Several (rows repeating down the
    // page) leave it open: a guess here would misplace every later seam.
    const std::vector<int> common = commonTo(allowed);
    if (common.size() == 1) return common.front();
    if (!common.empty()) return std::nullopt;
    return mostSingledOut(allowed);
}

std::vector<int> perClickCandidates(const std::vector<Probe> &probes) {
    return commonTo(allowedPerClick(probes));
}

std::vector<int> travelsNear(const FrameRows &previous, const FrameRows &current, double read, double tolerance) {
    // A fixed bar of one plain colour (a navigation bar's border) holds no
    // content the match would leave out as fixed: its rows are left out here.
    const ExactSeamMatch::Span whole = betweenFixedEdges(previous, current);
    const int from = std::max(1, int(std::ceil(read - tolerance)));
    const int to = std::min(previous.height() - 1, int(std::floor(read + tolerance)));
    std::vector<ExactSeamMatch::Candidate> agreeing;
    double most = 0;
    for (int t = from; t <= to; ++t) {
        const ExactSeamMatch::Candidate c = ExactSeamMatch::evaluate(previous, current, whole, t);
        if (c.differing != 0) continue;
        agreeing.push_back(c);
        most = std::max(most, c.support);
    }
    // A travel whose overlap agrees on far less evidence than another's (a
    // line or two of near-identical text) is no rival to it.
    std::vector<int> found;
    for (const auto &c : agreeing)
        if (c.support >= ExactSeamMatch::kRivalShare * most) found.push_back(c.travel);
    return found;
}

bool repeatMayFoolRows(int rowsTravel, double read, double slack, bool fromLine, std::optional<int> commanded) {
    return fromLine && commanded && rowsTravel < *commanded - 1 && read - rowsTravel > slack;
}

Decision withScrollbar(const Evidence &e, Decision d, double read, double tolerance, const std::vector<int> &near,
                       std::optional<int> commanded) {
    using K = Evidence::Kind;
    if (e.kind == K::unique && e.commandAgrees && commanded && !e.travels.empty()) {
        // The rows fit the command and another travel; the scrollbar measured
        // what the page did and picks the one near its reading (at the page's
        // end too) when the other lies outside it.
        const bool command = std::abs(*commanded - read) <= tolerance;
        const bool rows = std::abs(e.travels.front() - read) <= tolerance;
        if (command && !rows)
            return {*commanded, true,
                    QStringLiteral("the rows fit another travel too; the scrollbar agrees with the command")};
        if (rows && !command)
            return {e.travels.front(), true,
                    QStringLiteral("the rows fit the command too; the scrollbar agrees with the rows' travel")};
    }
    if (e.kind == K::unmoved || e.kind == K::unique) return d;
    const std::optional<int> only = near.size() == 1 ? std::optional<int>(near.front()) : std::nullopt;
    if (d.travel && std::abs(*d.travel - read) <= tolerance) {
        // The scrollbar measured what the page did, not what was asked: a
        // travel it singles out among the fitting ones holds even where the
        // page ended.
        if (only == d.travel) {
            d.certain = true;
            d.untilEnd = false;
            d.why += QStringLiteral(", the scrollbar agrees");
        }
        return d;
    }
    if (only) return {*only, true, QStringLiteral("the scrollbar picks one of the fitting travels")};
    // The scrollbar measured what the page did: where several fitting
    // travels lie within its reading and the decision lies outside it (plain
    // rows at the page's end, which stopped short of the command), the one
    // nearest the reading is far closer to the truth. Not certain either way.
    if (!near.empty()) {
        int closest = near.front();
        for (int t : near)
            if (std::abs(t - read) < std::abs(closest - read)) closest = t;
        return {closest, false, QStringLiteral("the fitting travel nearest the scrollbar's reading")};
    }
    if (d.travel && d.certain) {
        d.certain = false;
        d.untilEnd = false;
        d.why += QStringLiteral(" (the scrollbar disagrees)");
    }
    return d;
}

int minimumOverlap(int band) {
    return std::min(std::max(32, band / 16), std::max(16, band / 3));
}

int clicksPerStep(int perClick, int band) {
    if (perClick <= 0) return 0;
    const int room = band - minimumOverlap(band);
    return room >= perClick ? room / perClick : 0;
}

}  // namespace WheelTravel
