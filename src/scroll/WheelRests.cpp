#include "scroll/WheelRests.h"

#include <algorithm>
#include <iterator>
#include <map>

void WheelRests::add(const Rest &rest) {
    if (!m_rests.empty() && m_rests.back() == rest) return;
    m_rests.push_back(rest);
}

void WheelRests::lastMoved(int frame, int rows) {
    for (Rest &rest : m_rests)
        if (rest.frame == frame) rest.offset -= rows;
    std::erase_if(m_rests, [](const Rest &rest) { return rest.offset < 0; });
}

namespace {

// Where each frame that added rows lies in the image (its row 0), and
// whether the rows placed every seam between two frames exactly.
class Placed {
public:
    explicit Placed(const StitchResult &stitched) : m_seams(stitched.seams) {
        m_top[0] = 0;
        for (const StitchSeamReport &report : m_seams)
            if (report.contributed > 0 && report.outputY >= 0) m_top[report.frameIndex] = report.outputY - report.cropY;
    }
    std::optional<int> top(int frame) const {
        const auto at = m_top.find(frame);
        return at == m_top.end() ? std::nullopt : std::optional<int>(at->second);
    }
    // The frame `frame` is joined to: the last before it that added rows
    // (frames wholly of one colour, or bridged, are left out between).
    std::optional<int> joinedTo(int frame) const {
        for (int before = frame - 1; before >= 0; --before)
            if (top(before)) return before;
        return std::nullopt;
    }
    // Every seam after frame `from` up to frame `to` was placed by exact rows.
    bool joined(int from, int to) const {
        return std::all_of(m_seams.begin(), m_seams.end(), [&](const StitchSeamReport &report) {
            return report.frameIndex <= from || report.frameIndex > to ||
                   report.seam.decision == SeamDecision::pixelMatch;
        });
    }
    // Where the page rested, in image rows.
    std::optional<int> at(const WheelRests::Rest &rest) const {
        const auto frameTop = top(rest.frame);
        return frameTop ? std::optional<int>(*frameTop + rest.offset) : std::nullopt;
    }

private:
    const std::vector<StitchSeamReport> &m_seams;
    std::map<int, int> m_top;
};

// The travel and clicks from one rest to the next, where frames placed by
// their rows join them and no click went another way.
struct Stretch {
    int travel = 0;
    int clicks = 0;
};

std::optional<Stretch> stretch(const Placed &placed, const WheelRests::Rest &from, const WheelRests::Rest &to) {
    const auto a = placed.at(from), b = placed.at(to);
    if (!a || !b || from.clicks.other != to.clicks.other || to.frame < from.frame ||
        !placed.joined(from.frame, to.frame))
        return std::nullopt;
    return Stretch{*b - *a, to.clicks.down - from.clicks.down};
}

// Rests tied to frames left out of the image (wholly one colour) tell
// nothing; the stretch over them counts from the rests either side.
std::vector<WheelRests::Rest> restsInImage(const std::vector<WheelRests::Rest> &all, const Placed &placed) {
    std::vector<WheelRests::Rest> rests;
    std::copy_if(all.begin(), all.end(), std::back_inserter(rests),
                 [&](const WheelRests::Rest &rest) { return placed.at(rest).has_value(); });
    return rests;
}

std::vector<std::optional<Stretch>> stretchesBetween(const std::vector<WheelRests::Rest> &rests, const Placed &placed) {
    std::vector<std::optional<Stretch>> stretches;
    for (size_t i = 1; i < rests.size(); ++i) stretches.push_back(stretch(placed, rests[i - 1], rests[i]));
    return stretches;
}

// The step most moving stretches show, where at least two show it; none
// where the page moved without the wheel (its scrollbar, the keyboard):
// clicks are then no measure of its travel.
std::optional<int> likeliestStep(const std::vector<std::optional<Stretch>> &stretches) {
    std::map<int, int> votes;
    for (const auto &s : stretches) {
        if (!s) continue;
        if (s->clicks == 0 && s->travel != 0) return std::nullopt;
        if (s->clicks > 0 && s->travel > 0 && s->travel % s->clicks == 0) ++votes[s->travel / s->clicks];
    }
    const auto best =
        std::max_element(votes.begin(), votes.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    if (best == votes.end() || best->second < 2) return std::nullopt;
    return best->first;
}

}  // namespace

std::optional<int> WheelRests::stepPerClick(const std::vector<Rest> &all, const StitchResult &stitched) {
    const Placed placed(stitched);
    const auto stretches = stretchesBetween(restsInImage(all, placed), placed);
    const auto likeliest = likeliestStep(stretches);
    if (!likeliest) return std::nullopt;
    const int step = *likeliest;
    for (size_t i = 0; i < stretches.size(); ++i) {
        const auto &s = stretches[i];
        if (!s || s->clicks == 0 || s->travel == s->clicks * step) continue;
        // Short of its clicks only where the page ended: nothing after it
        // may have moved, and all of it must be known.
        if (s->travel > s->clicks * step) return std::nullopt;
        for (size_t j = i + 1; j < stretches.size(); ++j)
            if (!stretches[j] || stretches[j]->travel != 0) return std::nullopt;
    }
    return step;
}

std::optional<int> WheelRests::travelAcross(const std::vector<Rest> &all, const StitchResult &stitched, int seam) {
    if (seam < 1) return std::nullopt;
    const auto step = stepPerClick(all, stitched);
    if (!step) return std::nullopt;
    const Placed placed(stitched);
    const auto joined = placed.joinedTo(seam);
    if (!joined) return std::nullopt;
    const int joinedTo = *joined;
    // Only rests tied to frames in the image tell where the page was; the
    // clicks between two of them count all the same.
    const std::vector<Rest> rests = restsInImage(all, placed);
    // The last rest before the seam's frames and the first after.
    size_t before = rests.size();
    for (size_t i = 0; i < rests.size(); ++i)
        if (rests[i].frame <= joinedTo) before = i;
    if (before + 2 >= rests.size()) return std::nullopt;
    const Rest &a = rests[before], &b = rests[before + 1], &next = rests[before + 2];
    if (b.frame < seam || a.clicks.other != b.clicks.other || b.clicks.down <= a.clicks.down) return std::nullopt;
    const auto atA = placed.at(a), atB = placed.at(b), last = placed.top(joinedTo), first = placed.top(seam);
    if (!atA || !atB || !last || !first || !placed.joined(a.frame, joinedTo) || !placed.joined(seam, b.frame))
        return std::nullopt;
    // The page moved on from the later rest: it was not stopped short there
    // by its end. It moved by whole steps, or fewer where it reached its end
    // in that flick.
    const auto after = stretch(placed, b, next);
    if (!after || after->clicks <= 0 || after->travel <= 0 || after->travel > after->clicks * *step)
        return std::nullopt;
    // The frame before may lie short of the rest (the page settled a few
    // rows on from it), so either part may be negative.
    const int placedBefore = *last - *atA, placedAfter = *atB - *first;
    const int travel = (b.clicks.down - a.clicks.down) * *step - placedBefore - placedAfter;
    return travel > 0 ? std::optional<int>(travel) : std::nullopt;
}

std::vector<WheelRests::Outvoted> WheelRests::outvoted(const std::vector<Rest> &all, const StitchResult &stitched) {
    const Placed placed(stitched);
    const std::vector<Rest> rests = restsInImage(all, placed);
    const auto stretches = stretchesBetween(rests, placed);
    const auto step = likeliestStep(stretches);
    std::vector<Outvoted> found;
    if (!step) return found;
    for (size_t i = 0; i < stretches.size(); ++i) {
        const auto &s = stretches[i];
        if (!s || s->clicks <= 0) continue;
        const int off = s->clicks * *step - s->travel;
        if (off == 0) continue;
        // Short of its clicks, the page may have reached its end: only where
        // it moved on after the later rest do the clicks tell.
        if (off > 0 && !(i + 1 < stretches.size() && stretches[i + 1] && stretches[i + 1]->travel > 0)) continue;
        const Rest &from = rests[i], &to = rests[i + 1];
        // The one seam in the stretch placed on little evidence.
        const StitchSeamReport *weak = nullptr;
        int weakOnes = 0;
        for (const StitchSeamReport &report : stitched.seams)
            if (report.frameIndex > from.frame && report.frameIndex <= to.frame && report.contributed > 0 &&
                report.rowSupport < kWeakSupport) {
                weak = &report;
                ++weakOnes;
            }
        if (weakOnes != 1) continue;
        const auto joined = placed.joinedTo(weak->frameIndex);
        const auto top = placed.top(weak->frameIndex);
        if (!joined || !top) continue;
        const int rowsTravel = *top - *placed.top(*joined);
        if (rowsTravel + off > 0) found.push_back({weak->frameIndex, rowsTravel, rowsTravel + off, weak->rowSupport});
    }
    return found;
}
