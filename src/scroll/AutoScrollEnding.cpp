#include "scroll/AutoScrollEnding.h"

#include "scroll/AutoScrollLog.h"
#include "scroll/AutoScrollRun.h"
#include "scroll/PinnedContent.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StitchPipeline.h"
#include "support/Numeric.h"

#include <QFile>
#include <QStringList>
#include <QTextStream>

using AutoScrollLog::line;

namespace {

// The kept frames and each step's commanded and known travel (or "-"), one
// line per frame, for replaying the stitch outside a capture.
void keepFrames(const QString &dir, const AutoScrollFrames &frames, const std::vector<std::optional<int>> &known) {
    const std::vector<int> commanded = frames.travels();
    QFile list(dir + QStringLiteral("/travels.txt"));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream out(&list);
    for (int i = 0; i < frames.count(); ++i) {
        frames.source().frame(i).save(dir + QStringLiteral("/frame-%1.png").arg(i, 3, 10, QLatin1Char('0')));
        const size_t k = size_t(i);
        out << (k < commanded.size() ? commanded[k] : 0) << ' '
            << (k < known.size() && known[k] ? QString::number(*known[k]) : QStringLiteral("-")) << '\n';
    }
}

}  // namespace

ScrollOutcome<QImage> AutoScrollEnding::finish() {
    AutoScrollRun &run = m_run;
    AutoScrollFrames &frames = run.frames;
    const int n = frames.count();
    if (n == 0) return ScrollCaptureError{QStringLiteral("No frames were captured. Try selecting a scrollable area.")};
    if (run.progress) run.progress(n, n);
    // Every kept frame but the last was followed by one that moved: the page
    // had not ended there, so its step moved as commanded. The last step may
    // have stopped short at the page's end by a whole number of the rows'
    // repeats, which the rows can't tell from the command.
    const AutoScrollFrames::Placement &lastStep = frames.placements().back();
    if (n > 1 && lastStep.untilEnd && lastStep.known) {
        line(QStringLiteral("  last step: the command picked %1px among travels the rows allowed, and the page "
                            "may have ended during it — not certain")
                 .arg(*lastStep.known));
        frames.doubtLast();
    }
    const std::vector<std::optional<int>> known = frames.known();
    if (run.report && !run.report->keptFramesDir.isEmpty()) keepFrames(run.report->keptFramesDir, frames, known);
    auto result = StitchPipeline::finishAuto(frames.source(), frames.travels(), 1.0, frames.frameHeight(),
                                             run.fit.model(), run.request.context.scale, {}, known);
    if (!result) return result.error();
    AutoScrollCapture::Report *report = run.report;
    if (report) {
        report->frames = n;
        report->pixelsPerClick = run.plan.perClick();
        report->stopReason = run.stopReason;
        report->seams = result.value().seams;
    }
    int uncertain = 0;
    for (const StitchSeamReport &seam : result.value().seams) {
        const size_t i = size_t(seam.frameIndex);
        const bool capturerSure = i < known.size() && known[i].has_value();
        const bool certain = seam.seam.isCertain() && capturerSure;
        uncertain += !certain;
        if (report) report->certainSeams.push_back(certain);
    }
    if (report) report->uncertainSeams = uncertain;
    const bool lengthDisagrees = !lengthAgreesWithScrollbar(result.value());
    // Moved out, not copied: the notices' comment below would otherwise copy
    // the whole image while the result still holds it.
    QImage image = std::move(result.value().image);
    const QSizeF points = QSizeF(image.size()) / (image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0);
    line(QStringLiteral("scroll snip complete in ") + AutoScrollLog::ms(run.driver.now() - run.request.snipStart) +
         QStringLiteral(" — %1×%2pt / ").arg(toIntClamped(points.width())).arg(toIntClamped(points.height())) +
         ScrollStitcher::pixelDescription(image));
    // What the image can't be trusted for is told with it, never kept back:
    // the user gets the image and the notice, and the file carries the same
    // word in its comment.
    QStringList notices, comments;
    if (uncertain > 0 || run.endUnsure || lengthDisagrees) {
        line(QStringLiteral("scroll snip NOT CONFIDENT — %1 of %2 seams could not be placed with certainty")
                 .arg(uncertain)
                 .arg(n - 1));
        notices << AutoScrollCapture::kNotConfident;
        comments << (uncertain > 0   ? QStringLiteral("%1 seam(s) could not be placed with certainty").arg(uncertain)
                     : run.endUnsure ? QStringLiteral("the page's end could not be told from plain rows")
                                     : QStringLiteral("the page's length disagrees with its scrollbar"));
    }
    // Content fixed on the screen inside the stitched band (a sidebar, a
    // floating button) repeats once per frame.
    if (PinnedContent::repeatsInResult(frames.source(), known, result.value().headerHeight,
                                       result.value().footerHeight)) {
        line(QStringLiteral("scroll snip — content stayed in place while the page scrolled; it repeats in the image"));
        notices << AutoScrollCapture::kPinnedRepeats;
        comments << QStringLiteral("content fixed on the screen repeats");
    }
    // A run that stopped before the page's end (the frame or memory cap, a
    // failed grab) delivers what it has, and says so.
    const bool reachedEnd = run.stopReason.startsWith(QLatin1String("reached bottom"));
    if (!reachedEnd && n > 1) {
        line(QStringLiteral("scroll snip stopped before the end of the page — ") + run.stopReason);
        notices << AutoScrollCapture::kStoppedEarly;
        comments << QStringLiteral("stopped before the end of the page");
    }
    if (notices.isEmpty()) return image;
    image.setText(QStringLiteral("Comment"), QStringLiteral("Scroll Snip: ") + comments.join(QStringLiteral("; ")));
    ScrollOutcome<QImage> outcome(std::move(image));
    outcome.setNotice(notices.join(QLatin1Char(' ')));
    return outcome;
}

// Where the page's scrollbar followed the page, the distance the stitch put
// between the first frame and the last one it placed must be the distance
// the thumb travelled: a stretch placed by the command alone (blank rows
// taller than the frame) that the page did not travel shows here even when
// every seam looked certain.
bool AutoScrollEnding::lengthAgreesWithScrollbar(const StitchResult &result) const {
    if (!m_run.scrollbarFollowsPage) return true;
    const auto &placements = m_run.frames.placements();
    std::vector<std::optional<ScrollbarGauge::Thumb>> thumbs;
    for (const AutoScrollFrames::Placement &placement : placements) thumbs.push_back(placement.thumb);
    std::vector<std::optional<int>> positions(placements.size());
    if (!positions.empty()) positions[0] = 0;
    for (const StitchSeamReport &seam : result.seams)
        if (seam.outputY >= 0 && size_t(seam.frameIndex) < positions.size())
            positions[size_t(seam.frameIndex)] = seam.outputY - seam.cropY;
    // The thumb's scale measured on the steps the rows singled out: a
    // stretch placed by the command alone stays out of it.
    std::vector<std::optional<int>> established(placements.size());
    for (size_t i = 1; i < placements.size(); ++i)
        if (placements[i].known && placements[i].evidence.kind == WheelTravel::Evidence::Kind::unique)
            established[i] = placements[i].known;
    const auto scale = ScrollbarGauge::calibratedScale(thumbs, established);
    const auto check = ScrollbarGauge::checkRange(thumbs, positions, scale);
    if (!check) return true;
    const auto describe = [](const ScrollbarGauge::Thumb &t) {
        return QStringLiteral("thumb %1+%2 centre %3 on %4..%5 in column %6")
            .arg(t.top)
            .arg(t.length)
            .arg(t.centre, 0, 'f', 2)
            .arg(t.barTop)
            .arg(t.barBottom)
            .arg(t.column);
    };
    line(QStringLiteral("  scrollbar at the first frame: %1; at frame %2: %3; %4")
             .arg(describe(*thumbs.front()))
             .arg(check->frame)
             .arg(describe(*thumbs[size_t(check->frame)]))
             .arg(scale ? QStringLiteral("%1px of page per thumb row, measured on the run").arg(*scale, 0, 'f', 2)
                        : QStringLiteral("read from the thumb's proportions")));
    line(QStringLiteral("  the page's length against its scrollbar: frame %1 placed %2px below the first, the "
                        "thumb read %3±%4px%5")
             .arg(check->frame)
             .arg(qRound(check->stitched))
             .arg(qRound(check->read))
             .arg(qRound(check->tolerance))
             .arg(check->agrees() ? QString() : QStringLiteral(" — they disagree")));
    return check->agrees();
}
