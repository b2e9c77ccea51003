#pragma once

#include "scroll/FrameComparison.h"
#include "scroll/KeptFrameStore.h"
#include "scroll/ManualFrameBudget.h"
#include "scroll/PageMotionAnalyzer.h"

#include <QImage>
#include <QPoint>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

// The frames manual capture keeps while the user scrolls: a candidate is
// kept when it shows new content, judged against the last kept frame by its
// luma difference and the page's measured travel, or by time where no travel
// can be measured. The kept frames are held compressed (KeptFrameStore) but
// the last, which the next candidate is measured against, and count against
// the frame limit, the memory budget and the size of the stitched image
// (ManualFrameBudget). Not thread-safe: manual capture's queue owns it.
class ManualFrameKeeper {
public:
    // A candidate must differ by more than this from the last kept frame.
    static constexpr double kMinimumDifference = 1.5;
    // Travel is measured only when both frames are larger than this (pixels)
    // in both directions.
    static constexpr int kMeasurableSize = 128;
    // Measured travel needed to keep a frame, pixels.
    static constexpr int kMinimumTravel = 32;
    // Without a measured travel: more than this difference, and at least the
    // interval (seconds) since the last kept frame.
    static constexpr double kTimeRuleDifference = 4.0;
    static constexpr double kTimeRuleInterval = 0.25;

    // A frame counts as scrolled back up when the upward match agrees on at
    // least this share of cells (a true match of a scrolled page agrees on
    // about two thirds, a chance one on a third or less) and better than
    // the downward one.
    static constexpr double kBackAgreement = 0.5;

    enum class Verdict { keep, unchanged, tooLittleTravel, tooSoon, scrolledBack };

    // The rule itself: `travel` is the measured travel in pixels, none when
    // it could not be measured; `scrolledBack` when the frame shows content
    // above the last kept frame (the user scrolled back up).
    static Verdict decide(double difference, std::optional<int> travel, double sinceLastKept,
                          bool scrolledBack = false);

    struct Offer {
        Verdict verdict = Verdict::unchanged;
        // Kept (the verdict said keep and the budget took it).
        bool kept = false;
        // The budget refused a frame the rule would keep: "frame limit",
        // "memory budget" or "size limit of the result"; null otherwise.
        const char *refusal = nullptr;
        // Frames kept after this offer.
        int count = 0;
        // The travel measured from the last kept frame, pixels.
        std::optional<int> travel;
        // The page is still on the move: the frame was kept, or it changed
        // since the grab before and moved too little to keep or could not be
        // measured while the page was last seen scrolling. The next frame is
        // worth grabbing at once; a page that came to rest a few rows on
        // from the last kept frame is not.
        bool moving = false;
        // The frame took the last kept frame's place: it shows the same rows
        // (or a few more) with tiles the browser had not drawn then filled
        // in, and nothing else changed.
        bool replaced = false;
        // How many rows further on the frame that took its place lies.
        int replacedBy = 0;
    };

    explicit ManualFrameKeeper(ManualFrameBudget::Limits limits = {});

    // A frame grabbed while capturing, at `now` (seconds), with the pointer
    // where it lay in the frame's pixels (none when unknown). The first
    // frame is always kept.
    Offer offer(const QImage &frame, double now, std::optional<QPoint> pointer = std::nullopt);
    // Done's last frame: kept when it is the first or differs by more than
    // the minimum difference (no travel or time rule), budget permitting.
    // `scale`: device pixels per point (the size of the browser's link
    // address and of what the pointer lights up). Where it shows the
    // browser's link address drawn over the page at a bottom corner and the
    // first frame offered at the same place did not (the browser shows it a
    // moment after the page comes to rest under the pointer), that first
    // frame is taken in its place.
    bool offerFinal(const QImage &frame, double now, std::optional<QPoint> pointer = std::nullopt, double scale = 1.0);
    // Done's last frame was left out although the page had moved on into
    // plain rows (a page's blank end): no travel can be read from plain
    // rows, so the image may end before the page does.
    bool finalMovedIntoPlainRows() const { return m_finalIntoPlain; }
    // The image's last rows may show the browser's link address over the
    // page: Done's frame and the last kept one differ only in a box at a
    // bottom corner, and no frame that shows those rows without it could
    // be kept.
    bool finalMayShowLinkAddress() const { return m_finalLinkAddress; }
    // Done's frame showed the link address where the first frame at its
    // place did not, and that frame was offered in its place.
    bool finalFromFirstAtPlace() const { return m_finalFromFirstAtPlace; }
    // `frame` shows only plain rows (one colour each) between the rows it
    // shares in place with `last` at its top and bottom (fixed bars), where
    // `last` showed content above plain rows of the same colour: the page
    // scrolled on past its content into blank space, by a distance no row
    // tells.
    static bool movedIntoPlainRows(const QImage &last, const QImage &frame);
    // How many rows on from `last` the page shows in `frame`, placed by
    // exact rows over an overlap with content; none when no step, or more
    // than one, fits.
    static std::optional<int> exactStepOn(const QImage &last, const QImage &frame);
    // The budget has room for at least one more frame like the last kept one.
    bool hasRoom() const;

    // The kept frames, decoded as they are read.
    const FrameSource &frames() const { return m_store; }
    const QImage &lastKept() const { return m_last; }
    // Where the pointer lay in each kept frame (what it hovered over shows
    // in that frame only).
    const std::vector<std::optional<QPoint>> &pointers() const { return m_pointers; }
    int count() const { return m_store.count(); }
    // Bytes the kept frames hold now, and the rows they may stitch into.
    qint64 heldBytes() const;
    qint64 outputRows() const { return m_budget.outputRows(); }
    // Forgets everything; `now` is the new reference time of the time rule,
    // `scale` the device pixels per point of the frames to come.
    void reset(double now, double scale = 1.0);
    // The first frame offered at the place the page was last offered at,
    // kept or not (see samePlace), and where the pointer lay in it.
    const QImage &firstAtPlace() const { return m_firstAtPlace; }
    std::optional<QPoint> firstAtPlacePointer() const { return m_firstAtPlacePointer; }

private:
    // Puts `frame` in the last kept frame's place when it is that frame
    // drawn further, `travel` rows on (see PaintedFill): a page scrolled
    // faster than the browser draws comes to rest half drawn, and its tiles
    // are filled in a moment later, by too little travel for a frame of its
    // own. Further than the first frame never (its top rows would be lost),
    // nor so far that too little overlap with the frame before would be left.
    bool replaceWhenFilledIn(const QImage &frame, int travel, std::optional<std::vector<uint8_t>> &grid,
                             PageMotionAnalyzer::TravelFrame &prepared, std::optional<QPoint> pointer);
    // Puts `frame`, `travel` rows on from the last kept frame, in its place
    // when the frame before shows the rows it would lose as the last did.
    bool takeLastPlace(const QImage &frame, int travel, std::optional<std::vector<uint8_t>> &grid,
                       PageMotionAnalyzer::TravelFrame &prepared, std::optional<QPoint> pointer);
    // Done's frame against a last kept frame that differs from it only by
    // the browser's link address at a bottom corner: the frame without it
    // is kept in the last one's place. True when that settled the offer
    // (`taken` whether the frame was kept); false to judge it as before.
    bool litOnlyAtDone(const QImage &frame, int travel, double scale, std::optional<QPoint> pointer) const;
    bool takeFinal(const QImage &frame, double now, std::optional<QPoint> pointer, double scale);
    // Done's frame, or the first frame offered at its place when that
    // shows the page where Done's shows the link address over it.
    std::pair<QImage, std::optional<QPoint>> withoutLateAddress(const QImage &frame, std::optional<QPoint> pointer,
                                                                double scale) const;
    void noteFirstAtPlace(const QImage &frame, std::optional<QPoint> pointer, bool sameGrid);
    bool settleLinkAddress(const QImage &frame, std::optional<std::vector<uint8_t>> &grid,
                           std::optional<QPoint> pointer, double scale, bool &taken);
    bool append(const QImage &frame, double now, std::optional<int> travel, std::optional<std::vector<uint8_t>> grid,
                PageMotionAnalyzer::TravelFrame prepared, std::optional<QPoint> pointer);
    ManualFrameBudget::Frame budgetFrame(const QImage &frame, std::optional<int> travel) const;
    struct Motion {
        std::optional<int> travel;
        bool back = false;
    };
    Motion motionTo(const QImage &frame, PageMotionAnalyzer::TravelFrame &prepared);

    ManualFrameBudget::Limits m_limits;
    ManualFrameBudget m_budget;
    KeptFrameStore m_store;
    std::vector<std::optional<QPoint>> m_pointers;
    QImage m_last;
    std::optional<std::vector<uint8_t>> m_lastGrid;
    // The frame offered before, kept or not.
    std::optional<std::vector<uint8_t>> m_offeredGrid;
    // The last kept frame read once for travel measurements, over m_lastBand.
    PageMotionAnalyzer::TravelFrame m_lastTravel;
    QRectF m_lastBand;
    double m_lastKeptAt = 0.0;
    // The last kept frame was kept for its measured travel (the page
    // scrolling), not by the time rule.
    bool m_lastKeptByTravel = false;
    // Travel from the frame kept before the last to the last, when measured.
    std::optional<int> m_lastStep;
    bool m_finalIntoPlain = false;
    bool m_finalLinkAddress = false;
    bool m_finalFromFirstAtPlace = false;
    double m_scale = 1.0;
    QImage m_firstAtPlace;
    std::optional<QPoint> m_firstAtPlacePointer;
};
