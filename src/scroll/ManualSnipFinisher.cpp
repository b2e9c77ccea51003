#include "scroll/ManualSnipFinisher.h"

#include "scroll/AutoScrollCapture.h"
#include "scroll/AutoScrollLog.h"
#include "scroll/PinnedContent.h"
#include "scroll/PointerHover.h"
#include "scroll/ReadAheadFrames.h"
#include "scroll/ScrollStitcher.h"
#include "scroll/StitchPipeline.h"
#include "support/AppLog.h"
#include "support/Numeric.h"

#include <QFile>
#include <QStringList>

ScrollOutcome<QImage> ManualSnipFinisher::finish(const QString &keptFramesDir) const {
    // The passes over the kept frames (bands, then seams with the check for
    // content that stayed in place) read them in order: decoded ahead on
    // workers, Done is not held up by each frame's decoding in turn.
    if (!keptFramesDir.isEmpty()) writeKeptFrames(keptFramesDir);
    const ReadAheadFrames frames(m_keeper.frames());
    ScrollStitcher::StitchLimits limits;
    limits.pointers = m_keeper.pointers();
    auto stitched = StitchPipeline::finishManual(frames, m_scale, limits, m_rests);
    if (!stitched.ok()) return ScrollOutcome<QImage>(stitched.error());
    const bool addressLeft = restoreHoveredSpots(stitched.value());
    // Moved out, not shared: the comment below would copy a shared image.
    QImage image = std::move(stitched.value().image);
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    const QSizeF points = QSizeF(image.size()) / ratio;
    logg(LogArea::capture,
         QStringLiteral("scroll snip complete in ") + AutoScrollLog::ms(m_secondsSoFar()) +
             QStringLiteral(" — %1×%2pt / ").arg(toIntClamped(points.width())).arg(toIntClamped(points.height())) +
             ScrollStitcher::pixelDescription(image));
    ScrollOutcome<QImage> outcome(std::move(image));
    tellWhatIsAmiss(outcome, stitched.value(), addressLeft);
    return outcome;
}

void ManualSnipFinisher::writeKeptFrames(const QString &dir) const {
    for (int i = 0; i < m_keeper.count(); ++i)
        m_keeper.frames().frame(i).save(dir + QStringLiteral("/frame-%1.png").arg(i, 3, 10, QLatin1Char('0')));
    // Where the pointer lay in each, a line "X Y" or "-" per frame.
    QFile pointers(dir + QStringLiteral("/pointers.txt"));
    if (pointers.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        for (const std::optional<QPoint> &at : m_keeper.pointers())
            pointers.write(at ? QStringLiteral("%1 %2\n").arg(at->x()).arg(at->y()).toUtf8() : QByteArray("-\n"));
    // Where the page rested, a line "FRAME OFFSET DOWN OTHER" per rest.
    QFile rests(dir + QStringLiteral("/rests.txt"));
    if (rests.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        for (const WheelRests::Rest &rest : m_rests)
            rests.write(QStringLiteral("%1 %2 %3 %4\n")
                            .arg(rest.frame)
                            .arg(rest.offset)
                            .arg(rest.clicks.down)
                            .arg(rest.clicks.other)
                            .toUtf8());
}

bool ManualSnipFinisher::restoreHoveredSpots(StitchResult &stitched) const {
    const PointerHover::Frames frames{
        m_keeper.frames(), m_keeper.pointers(), stitched.headerHeight, stitched.footerHeight,
        m_scale,           stitched.undrawn};
    const std::vector<PointerHover::Placement> placed = PointerHover::placements(stitched);
    const auto patches = PointerHover::restore(stitched.image, frames, placed);
    const bool addressLeft =
        !placed.empty() &&
        PointerHover::addressLeftAtEnd(patches, placed, m_keeper.frames().frame(placed.back().frame), m_scale);
    // What stayed in place only where those spots lie repeats only if the
    // image still shows it.
    const bool listed = !stitched.pinnedUnderPointer.empty();
    PinnedContent::settle(stitched);
    if (listed && !stitched.pinnedRepeats)
        logg(LogArea::capture,
             QStringLiteral("  what stayed in place lay only where spots were taken from other frames: it does not "
                            "repeat"));
    if (patches.empty()) return addressLeft;
    QStringList spots;
    for (const PointerHover::Patch &patch : patches)
        spots << QStringLiteral("%1×%2px at row %3 of frame %4 from frame %5")
                         .arg(patch.area.width())
                         .arg(patch.area.height())
                         .arg(patch.area.top())
                         .arg(patch.hovered)
                         .arg(patch.source) +
                     (patch.atEdge ? QStringLiteral(" (the link address at the bottom edge)") : QString());
    logg(LogArea::capture,
         QStringLiteral("  %1 spot(s) under the pointer taken from a frame without it: ").arg(patches.size()) +
             spots.join(QStringLiteral(", ")));
    return addressLeft;
}

// What the image can't be trusted for is told with it: the caps dropped
// frames that showed more of the page (the image ends where they stopped),
// or content stayed in place while the page scrolled (it repeats).
void ManualSnipFinisher::tellWhatIsAmiss(ScrollOutcome<QImage> &outcome, const StitchResult &stitched,
                                         bool addressLeft) const {
    QStringList notices, comments;
    // A line in the log, the notice shown with the image, the comment saved in it.
    const auto tell = [&](const QString &logLine, const QString &notice, const QString &comment) {
        logg(LogArea::capture, logLine);
        notices << notice;
        comments << comment;
    };
    if (m_stoppedAtLimit) {
        tell(QStringLiteral("scroll snip stopped before the end of the scrolling — frames past the cap were dropped"),
             kStoppedAtLimit, QStringLiteral("stopped at its size limit"));
    }
    // Seams over blank space nothing measured have a notice of their own.
    if (const int uncertain = stitched.uncertainSeams - stitched.plainGapsUnmeasured; uncertain > 0) {
        tell(QStringLiteral("scroll snip NOT CONFIDENT — %1 of %2 seams could not be placed with certainty")
                 .arg(uncertain)
                 .arg(stitched.seams.size()),
             AutoScrollCapture::kNotConfident,
             QStringLiteral("%1 seam(s) could not be placed with certainty").arg(uncertain));
    }
    if (stitched.plainGapsUnmeasured > 0) {
        tell(QStringLiteral("scroll snip — %1 stretch(es) of blank page passed between frames unmeasured; the image "
                            "goes on past them")
                 .arg(stitched.plainGapsUnmeasured),
             kBlankUnmeasured,
             QStringLiteral("%1 blank stretch(es) of unmeasured height").arg(stitched.plainGapsUnmeasured));
    }
    if (stitched.framesLeftOut > 0) {
        tell(QStringLiteral("scroll snip ends early — the page jumped further than a frame; %1 frame(s) after it left "
                            "out")
                 .arg(stitched.framesLeftOut),
             kEndedAtGap, QStringLiteral("ends where the page moved too far between frames"));
    } else if (m_keeper.finalMovedIntoPlainRows()) {
        tell(QStringLiteral("scroll snip — the page moved on into blank rows at Done; how far can't be measured"),
             kBlankEndUnmeasured, QStringLiteral("may end before the page's blank end"));
    }
    if (stitched.seamsOverGaps > 0) {
        tell(QStringLiteral("scroll snip — the page jumped a frame or further %1 time(s), placed by the wheel's "
                            "clicks; %2 row(s) no frame showed are left plain")
                 .arg(stitched.seamsOverGaps)
                 .arg(stitched.unseenRows),
             kRowsUnseen, QStringLiteral("%1 row(s) the page jumped over are left blank").arg(stitched.unseenRows));
    }
    if (m_keeper.finalMayShowLinkAddress() || addressLeft) {
        tell(QStringLiteral("scroll snip — the browser's link address showed over the last rows at Done"),
             kLinkAddressAtEnd, QStringLiteral("a link's address may show over the last rows"));
    }
    if (stitched.pinnedRepeats) {
        tell(QStringLiteral("scroll snip — content stayed in place while the page scrolled; it repeats in the image"),
             AutoScrollCapture::kPinnedRepeats, QStringLiteral("content fixed on the screen repeats"));
    }
    if (notices.isEmpty()) return;
    outcome.value().setText(QStringLiteral("Comment"),
                            QStringLiteral("Scroll Snip: ") + comments.join(QStringLiteral("; ")));
    outcome.setNotice(notices.join(QLatin1Char(' ')));
}
