#include "scroll/SeamChooser.h"

#include "scroll/ExactSeamMatch.h"
#include "scroll/ScrollSeamPolicy.h"
#include "support/AppLog.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

using ScrollStitcher::SeamFrame;

namespace SeamChooser {

namespace {

// A share of differing cells that a travel the page really moved by shows
// only where something on it changed between the frames.
constexpr double kClearlyDiffering = 0.05;

// Frames that share less than this share of their band (1/16) share few
// rows; a cut there needs the evidence of about a dozen short lines.
constexpr int kFewRowsShare = 16;
constexpr double kFewRowsSupport = 100;

// The geometry every way of deciding a seam shares.
struct SeamGeometry {
    int topSkip = 0;     // rows of the current frame that belong to its header
    int usable = 0;      // rows below them
    int prevBottom = 0;  // rows above the previous frame's footer
    int maxOverlap = 0;
    int band = 0;       // the scrolling part between header and footer
    int curBottom = 0;  // rows above the current frame's footer
    std::optional<int> eBand, expectedTravel;
    bool unpainted = false;

    SeamGeometry(int prevHeight, int curHeight, int header, int footer, std::optional<int> expectedOverlap,
                 bool olderMayBeUnpainted)
        : unpainted(olderMayBeUnpainted) {
        topSkip = std::min(std::max(0, curHeight - 24), header);
        usable = curHeight - topSkip;
        prevBottom = prevHeight - footer;
        maxOverlap = prevBottom > 0 ? std::min(usable, prevBottom) : 1;
        prevBottom = std::max(prevBottom, 1);
        band = std::max(0, prevBottom - topSkip);
        curBottom = std::max(topSkip, curHeight - footer);
        if (expectedOverlap) {
            eBand = *expectedOverlap - topSkip - footer;
            expectedTravel = std::max(0, band - *eBand);
        }
    }
    // `halfPainted`: plain cells of the older frame that the newer fills in
    // are no difference (the search); a cut checked otherwise counts them.
    ExactSeamMatch::Span span(bool halfPainted = false) const {
        return {topSkip, prevBottom, curBottom, halfPainted && unpainted};
    }
    // Whether the commanded distance allows a travel: any other frame within
    // the tolerance, the last one also any shorter travel (the page ended).
    bool admissible(int travel, bool isFinal) const {
        if (!expectedTravel) return true;
        const int e = *expectedTravel;
        const int tol = ScrollSeamPolicy::travelTolerance(e);
        return isFinal ? travel <= e + tol : std::abs(travel - e) <= tol;
    }
    Seam cutAt(int travel, double score, SeamDecision decision) const {
        const int overlap = band - travel;
        return {overlap, topSkip + overlap, score, decision};
    }
};

QString travelList(const std::vector<ExactSeamMatch::Candidate> &candidates) {
    QStringList parts;
    for (const auto &c : candidates) parts << ExactSeamMatch::describe(c);
    return parts.join(QStringLiteral(", "));
}

}  // namespace

Choice choose(const SeamFrame &previous, const SeamFrame &current, int header, int footer,
              std::optional<int> expectedOverlap, bool isFinal, int knownTravel, bool olderMayBeUnpainted) {
    const SeamGeometry g(previous.image().height(), current.image().height(), header, footer, expectedOverlap,
                         olderMayBeUnpainted);
    if (g.usable < 33) return {{0, g.topSkip, 0.0, SeamDecision::pixelMatch}, {}};
    if (g.maxOverlap < 17) return {{0, g.topSkip, 0.0, SeamDecision::pixelMatch}, {}};
    // The capture watched this travel happen: its rows only have to agree.
    if (knownTravel > 0 && knownTravel < g.band) {
        const ExactSeamMatch::Candidate c =
            ExactSeamMatch::evaluate(previous.rows(), current.rows(), g.span(), knownTravel);
        // An overlap of nothing but rows that stay the same at the same place
        // (plain space, a background repeating with the travel) has nothing
        // to compare, and nothing that speaks against the travel either.
        const bool nothingToCompare = c.compared == 0 && c.differing == 0;
        if ((!ExactSeamMatch::contradicted(c) && c.consistent) || nothingToCompare) {
            logg(LogArea::capture,
                 QStringLiteral("    rows agree with the travel the capture saw, %1").arg(ExactSeamMatch::describe(c)));
            return {
                g.cutAt(knownTravel, 0.0, SeamDecision::pixelMatch), knownTravel, true, true, false, false, c.support};
        }
    }
    // Exact pixels first: every travel whose whole overlap agrees, the one the
    // most evidence confirms first.
    const ExactSeamMatch::Result exact = ExactSeamMatch::match(previous.rows(), current.rows(), g.span(true));
    if (const ExactSeamMatch::Candidate *best = exact.best()) {
        if (exact.verdict == ExactSeamMatch::Verdict::unmoved) {
            logg(LogArea::capture, QStringLiteral("    rows unmoved — %1").arg(ExactSeamMatch::describe(*best)));
            return {g.cutAt(0, 0.0, SeamDecision::pixelMatch), 0, true, true};
        }
        // A rival confirmed about as well is still no rival where the best
        // travel's overlap agrees cell for cell and the rival's does not in
        // a clear share of its cells: near-identical lines (code, logs) fit
        // a wrong travel all but a digit here and there.
        const bool bestExact = best->differing == 0 && best->compared > 0;
        std::vector<ExactSeamMatch::Candidate> open;
        for (const auto &c : exact.agreeing)
            if (c.support >= ExactSeamMatch::kRivalShare * best->support &&
                (&c == best || !bestExact || c.differingShare() < kClearlyDiffering))
                open.push_back(c);
        // Travels about as well confirmed as the best: the commanded distance,
        // where there is one, rules out those it does not allow.
        if (open.size() > 1 && g.expectedTravel) {
            std::vector<ExactSeamMatch::Candidate> allowed;
            for (const auto &c : open)
                if (g.admissible(c.travel, isFinal)) allowed.push_back(c);
            if (!allowed.empty()) open = allowed;
        }
        if (open.size() == 1) {
            const ExactSeamMatch::Candidate &c = open.front();
            QString line = QStringLiteral("    rows match at %1").arg(ExactSeamMatch::describe(c));
            if (exact.agreeing.size() > 1)
                line += QStringLiteral(", %1 other travel(s) fit less well").arg(exact.agreeing.size() - 1);
            if (!g.admissible(c.travel, isFinal))
                line += QStringLiteral(" — the page moved %1px, not the %2px commanded")
                            .arg(c.travel)
                            .arg(*g.expectedTravel);
            logg(LogArea::capture, line);
            return {g.cutAt(c.travel, 0.0, SeamDecision::pixelMatch), c.travel, true, true, false,
                    c.filledCells > 0 || c.backgroundCells > 0,       c.support};
        }
        // Several travels fit about equally well (repeated rows, identical
        // blocks): the commanded distance, where there is one, picks the
        // nearest, else the best confirmed. Either way the seam is not certain.
        ExactSeamMatch::Candidate chosen = open.front();
        if (g.expectedTravel) {
            for (const auto &c : open)
                if (std::abs(c.travel - *g.expectedTravel) < std::abs(chosen.travel - *g.expectedTravel)) chosen = c;
        }
        logg(LogArea::capture, QStringLiteral("    rows match at several travels: %1").arg(travelList(open)));
        return {g.cutAt(chosen.travel, 0.0, SeamDecision::ambiguous), chosen.travel, true, true};
    }

    if (g.eBand && *g.eBand <= 15) {
        logg(LogArea::capture, QStringLiteral("  scrolled past the usable band (header %1px + footer %2px leaves "
                                              "no overlap) — keeping whole frame, content may be missing")
                                   .arg(g.topSkip)
                                   .arg(footer));
        return {{0, g.topSkip, 0.0, SeamDecision::keptWhole}, {}};
    }

    // Rows with nothing to single out a travel (plain space at the page's
    // end) that agree cell for cell at the travel the capture settled on
    // (from its command and the page's scrollbar): that travel, not one
    // the grid picks among blank rows.
    if (g.expectedTravel && *g.expectedTravel > 0 && *g.expectedTravel < g.band && exact.agreeing.empty()) {
        const auto c = ExactSeamMatch::evaluate(previous.rows(), current.rows(), g.span(), *g.expectedTravel);
        if (c.differing == 0) {
            logg(LogArea::capture, QStringLiteral("    nothing in the rows singles out a travel; they agree at the "
                                                  "capture's %1")
                                       .arg(ExactSeamMatch::describe(c)));
            return {g.cutAt(*g.expectedTravel, 0.0, SeamDecision::measuredGeometry), *g.expectedTravel, false, true};
        }
    }

    // No exact rows to go on: the grid search, which tolerates frames that
    // are not pixel for pixel the same.
    Seam seam = GridSeamSearch::bestSeam(previous.grid(), current.grid(), header, footer, expectedOverlap, isFinal);
    const int travel = std::max(0, g.band - seam.overlap);
    // Where the frames are exact copies of the page, a cut whose rows differ is
    // not certain: it would repeat or lose rows without a word.
    bool contradicted = false;
    if (seam.isCertain() && seam.cropTop > g.topSkip) {
        const auto check = ExactSeamMatch::evaluate(previous.rows(), current.rows(), g.span(), travel);
        // Clearly: a cut off by a row or more leaves most cells with content
        // differing, where a floating button or a video at the right cut
        // leaves a few.
        contradicted = ExactSeamMatch::contradicted(check);
        if (contradicted && exact.framesAreExact) {
            logg(LogArea::capture,
                 QStringLiteral("    the cut at %1 is contradicted by the rows").arg(ExactSeamMatch::describe(check)));
            seam.decision = SeamDecision::ambiguous;
        }
        // Frames grabbed while the page moved by hand are screen copies, but
        // may be half painted: tiles not drawn yet hide whether the cut
        // agrees, and the grid or a measured travel can settle on a wrong
        // one. Where both frames are drawn, the rows still tell: the cut is
        // certain only where they agree there, with the evidence the exact
        // match asks for.
        if (g.unpainted && seam.isCertain()) {
            const auto drawn = ExactSeamMatch::evaluate(previous.rows(), current.rows(), g.span(true), travel);
            const bool refuted = ExactSeamMatch::contradictedWhereDrawn(drawn);
            // A cut that leaves the frames few rows in common is confirmed
            // only by more than a line or two that agree nearly cell for
            // cell: where the page jumped about a frame, the grid fits a few
            // rows with a mark or two anywhere.
            const bool fewShared = seam.overlap * kFewRowsShare < g.band;
            const bool unconfirmed =
                drawn.support < (fewShared ? kFewRowsSupport : ExactSeamMatch::kMinSupport) ||
                (fewShared && drawn.drawnDiffering > ExactSeamMatch::kMaxDiffering * drawn.drawnInBoth);
            if (refuted || unconfirmed) {
                logg(LogArea::capture,
                     QStringLiteral("    the cut at %1px is %2 where both frames are drawn (%3/%4 "
                                    "of those cells differ, support %5)")
                         .arg(travel)
                         .arg(refuted ? QStringLiteral("contradicted") : QStringLiteral("unconfirmed"))
                         .arg(drawn.drawnDiffering)
                         .arg(drawn.drawnInBoth)
                         .arg(drawn.support, 0, 'f', 0));
                contradicted = contradicted || refuted;
                seam.decision = SeamDecision::ambiguous;
            }
        }
    }
    return {seam, seam.decision == SeamDecision::keptWhole ? std::nullopt : std::optional<int>(travel), false,
            exact.framesAreExact, contradicted};
}

}  // namespace SeamChooser
