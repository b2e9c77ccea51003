/*
 * Builds a fixed set of synthetic pages and stitches each one, scoring the result against an image
 * computed from the known scroll offsets. cases() derives the settings from a loop index, so a
 * case keeps its page and travels from run to run. run() takes one case through the whole path: it
 * renders the page, turns travels into offsets and offsets into frames, times the stitch, then
 * measures each seam and compares the pixels.
 */
#include "StitchCorpus.h"

#include "scroll/AutoCapturePlan.h"
#include "scroll/StitchPipeline.h"

#include <QElapsedTimer>

#include <cmath>
#include <cstdlib>

namespace StitchCorpus {

std::vector<Case> cases() {
    std::vector<Case> out;
    for (int i = 0; i < 32; ++i) {
        Case c;
        c.page.seed = 1000 + i;
        c.page.scale = (i % 2) ? 2.0 : 1.0;
        c.page.width = 420 + (i % 3) * 60;
        c.page.viewportHeight = 300 + (i % 4) * 37;  // heights not multiples of 8 too
        c.page.contentHeight = 1800 + (i % 5) * 300;
        if (i % 3 == 1) {
            c.page.headerHeight = 48;
            c.page.footerHeight = 40;
        } else if (i % 3 == 2) {
            c.page.headerHeight = 56;
        }
        c.page.floatingButton = i % 8 == 5;
        c.page.repeatedRows = i % 4 == 3 ? 5 : 0;
        // The low bit of i sets the scale and the next bit the mode, so each pairing of the two
        // comes up eight times in 32 cases.
        c.mode = (i / 2) % 2 ? Mode::manual : Mode::automatic;
        const double s = c.page.scale;
        const int frameH = int(std::lround(c.page.viewportHeight * s));
        // Rounds both bars together; at scales 1 and 2 this equals SyntheticPage::bandPx(), which
        // rounds them one by one.
        const int band = frameH - int(std::lround((c.page.headerHeight + c.page.footerHeight) * s));
        if (c.mode == Mode::automatic) {
            // Odd or even commanded distances of about half the usable band.
            c.commanded = int(band * (0.45 + 0.03 * (i % 5))) | 1;
            // Case 4 has a band of 212: 212 * 0.57 gives 120, the | 1 makes it 121 and this step
            // 122. Its ratio of 0.9 then makes the page really travel 110.
            if (i % 4 == 0) c.commanded += 1;
            c.travelRatio = i % 5 == 4 ? 0.9 : 1.0;
        } else {
            // Manual capture has no commanded distance to fall back on: a
            // seam needs texture in the overlap, so empty stretches stay short.
            c.page.maxBlankGap = 50;
            const int base = int(band * 0.35);
            // Case 2 has a band of 318, so base is 111 and the travels are 111, 148, 167, 99 and
            // 119.
            c.travels = {base | 1, base + 37, (base * 3 / 2) | 1, base - 12, base + 8};
        }
        c.name = QStringLiteral("%1-%2x-%3%4%5%6")
                     .arg(i)
                     .arg(int(s))
                     .arg(c.mode == Mode::automatic ? QStringLiteral("auto") : QStringLiteral("manual"))
                     .arg(c.page.headerHeight ? QStringLiteral("-sticky") : QString())
                     .arg(c.page.floatingButton ? QStringLiteral("-button") : QString())
                     .arg(c.page.repeatedRows ? QStringLiteral("-repeated") : QString());
        out.push_back(c);
    }
    // Wide pages with a narrow column of text: most of every strip is empty.
    for (int i = 0; i < 2; ++i) {
        Case c;
        c.page.seed = 2000 + i;
        c.page.width = 1280;
        c.page.viewportHeight = 720;
        c.page.contentHeight = 4000;
        c.mode = i == 0 ? Mode::automatic : Mode::manual;
        if (c.mode == Mode::automatic)
            c.commanded = 401;
        else {
            c.page.maxBlankGap = 50;
            // With 3280 pixels to scroll, thirteen of these steps reach 3275; the 5 left are too
            // few for a last step, so the frames stop short of the bottom.
            c.travels = {251, 307, 198};
        }
        c.name = QStringLiteral("wide-%1").arg(i == 0 ? QStringLiteral("auto") : QStringLiteral("manual"));
        out.push_back(c);
    }
    return out;
}

Outcome run(const Case &c) {
    Outcome o;
    const SyntheticPage page(c.page);
    std::vector<int> offsets;
    std::vector<int> commanded;
    if (c.mode == Mode::automatic) {
        const int travel = int(std::lround(c.commanded * c.travelRatio));
        offsets = page.offsetsFromTravels({travel}, true);
        // The last frame carries the full commanded distance too, even where the page's end cut
        // its real travel short.
        commanded.assign(offsets.size(), c.commanded);
        commanded[0] = 0;
    } else {
        offsets = page.offsetsFromTravels(c.travels, true);
    }
    const std::vector<QImage> frames = page.frames(offsets);
    o.frames = int(frames.size());

    // Rendering is finished before the clock starts, while model fitting in automatic mode counts
    // towards the time.
    QElapsedTimer clock;
    clock.start();
    std::optional<ScrollOutcome<StitchResult>> result;
    if (c.mode == Mode::automatic) {
        const auto fit = AutoCapturePlan::fitModel(frames, commanded);
        result.emplace(
            StitchPipeline::finishAuto(frames, commanded, fit.deltaRatio, page.frameHeight(), fit.model, c.page.scale));
    } else {
        result.emplace(StitchPipeline::finishManual(frames, c.page.scale));
    }
    o.stitchMs = clock.nsecsElapsed() / 1e6;
    if (!result->ok()) {
        o.error = result->error().message;
        return o;
    }
    const StitchResult &r = result->value();
    o.stitched = true;
    o.uncertainSeams = r.uncertainSeams;
    o.seams = int(r.seams.size());
    double rowError = 0;
    for (const StitchSeamReport &s : r.seams) {
        const int travel = offsets[size_t(s.frameIndex)] - offsets[size_t(s.frameIndex - 1)];
        // The right cut keeps just the rows the scroll brought in: a 300-row frame with no footer
        // and a travel of 136 is cut at row 164.
        const int trueCut = page.frameHeight() - r.footerHeight - travel;
        rowError += std::abs(s.cropY - trueCut);
    }
    o.meanRowError = r.seams.empty() ? 0.0 : rowError / double(r.seams.size());
    // The truth is cut with the footer height the stitcher reported, so exact judges the joined
    // pixels, not whether that height matches the page's.
    const QImage truth = page.groundTruth(offsets, r.footerHeight);
    QImage image = r.image;
    image.setDevicePixelRatio(1.0);
    o.exact = image.size() == truth.size() && image.convertToFormat(QImage::Format_ARGB32_Premultiplied) == truth;
    return o;
}

}  // namespace StitchCorpus
