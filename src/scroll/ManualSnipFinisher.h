#pragma once

#include "scroll/ManualFrameKeeper.h"
#include "scroll/ScrollOutcome.h"
#include "scroll/StitchResult.h"
#include "scroll/WheelRests.h"

#include <QImage>
#include <QString>

#include <functional>

// Turns a manual Scroll Snip's kept frames into its image at Done: stitches
// them, takes the spots the pointer lit up from frames without it, and says
// with the image what it can't be trusted for.
class ManualSnipFinisher {
public:
    // Told with an image whose capture reached a cap while the page still
    // showed new content.
    static inline const QString kStoppedAtLimit =
        QStringLiteral("The Scroll Snip reached its size limit; what you scrolled to after that is not included.");
    // Told with an image that ends where the page jumped further than a
    // frame between two grabs.
    static inline const QString kEndedAtGap = QStringLiteral(
        "The page moved too far between frames to follow it; the Scroll Snip ends where it lost the "
        "page. Scroll a little more steadily to capture the rest.");
    // Told with an image of a page that was scrolled on into blank space
    // that no frame could measure.
    static inline const QString kBlankEndUnmeasured = QStringLiteral(
        "The page was scrolled on into blank space that could not be measured; the Scroll Snip may "
        "end a little before the page does.");
    // Told with an image whose last rows may show the browser's link
    // address (the pointer rested over a link at Done) over the page.
    static inline const QString kLinkAddressAtEnd = QStringLiteral(
        "The browser showed a link's address over the bottom of the page at Done; it may show in the "
        "Scroll Snip. Move the pointer off links before pressing Done.");

    // Told with an image that goes on past blank space of the page that the
    // frames could not measure: the frames after it are joined on, but the
    // blank before them is of a height not known, and what the page showed
    // only between two grabs (a short section flicked past) is not in it.
    static inline const QString kBlankUnmeasured = QStringLiteral(
        "Some sections may be missing: the page was scrolled past blank space taller than the capture area "
        "faster than it could be followed. The Scroll Snip goes on after it, but the blank space may be shorter "
        "or taller than on the page, and anything scrolled past between two frames is not included.");

    // Told with an image in which the wheel's clicks placed a frame the
    // page jumped to in one paint (no rows confirm it): the rows it jumped
    // over are left plain.
    static inline const QString kRowsUnseen = QStringLiteral(
        "Some sections may be missing: the page jumped a frame or further between two grabs, and what came "
        "after was placed by the wheel's clicks. Rows that were never on the screen are left blank. Scroll a "
        "little more steadily to capture them.");

    // `rests`: where the page came to rest between flicks of the wheel, to
    // place frames the page jumped to past rows no frame shows.
    ManualSnipFinisher(const ManualFrameKeeper &keeper, double scale, bool stoppedAtLimit,
                       std::function<double()> secondsSoFar, std::vector<WheelRests::Rest> rests = {})
        : m_keeper(keeper),
          m_scale(scale),
          m_stoppedAtLimit(stoppedAtLimit),
          m_secondsSoFar(std::move(secondsSoFar)),
          m_rests(std::move(rests)) {}

    // `keptFramesDir`, when set, also gets the kept frames as frame-N.png,
    // where the pointer lay in each and where the page rested (benchmarks,
    // to stitch them again).
    ScrollOutcome<QImage> finish(const QString &keptFramesDir) const;

private:
    void writeKeptFrames(const QString &dir) const;
    // Spots the pointer lit up, taken from frames without it; whether a
    // link address is left over the last rows (PointerHover::addressLeftAtEnd).
    bool restoreHoveredSpots(StitchResult &stitched) const;
    // The notice and comment an image comes with; `addressLeft`: a link
    // address is left over the last rows.
    void tellWhatIsAmiss(ScrollOutcome<QImage> &outcome, const StitchResult &stitched, bool addressLeft) const;

    const ManualFrameKeeper &m_keeper;
    double m_scale = 1.0;
    bool m_stoppedAtLimit = false;
    std::function<double()> m_secondsSoFar;
    std::vector<WheelRests::Rest> m_rests;
};
