#include "scroll/ScrollStitcher.h"

#include "support/AppLog.h"
#include "scroll/SeamChooser.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ScrollStitcher {

namespace {

struct Piece {
    QImage image;  // the frame as captured
    int cropY = 0;
    int height = 0;
};

QString seamSuffix(SeamDecision d) {
    switch (d) {
        case SeamDecision::pixelMatch:
            return {};
        case SeamDecision::measuredGeometry:
            return QStringLiteral(" — no pixel match, cut at the page's measured travel");
        case SeamDecision::keptWhole:
            return QStringLiteral(" — NOT CONFIDENT, keeping whole frame (risk: duplicated content)");
        case SeamDecision::ambiguous:
            return QStringLiteral(
                " — NOT CONFIDENT, the rows fit more than one travel (risk: repeated or missing rows)");
    }
    return {};
}

// Copies rows of a frame into the canvas without resampling. 32-bit frames
// are copied as they are (RGB32's unused alpha byte forced opaque); other
// formats are converted slice by slice.
void copySlice(QImage &canvas, int y, const Piece &piece) {
    const int width = std::min(piece.image.width(), canvas.width());
    QImage source = piece.image;
    int sourceY = piece.cropY;
    const QImage::Format format = source.format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) {
        source = source.copy(0, piece.cropY, width, piece.height).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        sourceY = 0;
    }
    const bool forceOpaque = source.format() == QImage::Format_RGB32;
    for (int r = 0; r < piece.height; ++r) {
        const auto *from = reinterpret_cast<const uint32_t *>(source.constScanLine(sourceY + r));
        auto *to = reinterpret_cast<uint32_t *>(canvas.scanLine(y + r));
        if (forceOpaque) {
            for (int x = 0; x < width; ++x) to[x] = from[x] | 0xff000000u;
        } else {
            std::memcpy(to, from, size_t(width) * 4);
        }
    }
}

}  // namespace

Seam bestSeam(const SeamFrame &previous, const SeamFrame &current, int header, int footer,
              std::optional<int> expectedOverlap, bool isFinal) {
    return SeamChooser::choose(previous, current, header, footer, expectedOverlap, isFinal).seam;
}

namespace {

// The fixed bands: the rows identical in every frame at the same place. The
// model's bands (or a coarse estimate) only say whether a bar reaches further
// over rows with a small changing part.
void measureBands(const std::vector<QImage> &frames, const std::optional<PageMotionModel> &model,
                  StitchResult &result) {
    const int headerEstimate = model ? model->headerHeight : StickyBands::estimatedHeight(frames, StickyEdge::top);
    const int footerEstimate = model ? model->footerHeight : StickyBands::estimatedHeight(frames, StickyEdge::bottom);
    result.headerHeight = StickyBands::measure(frames, StickyEdge::top, headerEstimate);
    result.footerHeight = StickyBands::measure(frames, StickyEdge::bottom, footerEstimate);
    result.bandsMeasured = model.has_value();
    const QImage &f0 = frames[0];
    logg(LogArea::capture, QStringLiteral("stitch %1 frames of %2×%3px, sticky header %4px, sticky footer %5px%6")
                               .arg(frames.size())
                               .arg(f0.width())
                               .arg(f0.height())
                               .arg(result.headerHeight)
                               .arg(result.footerHeight)
                               .arg(model ? QStringLiteral(" (measured)") : QStringLiteral(" (estimated)")));
    if (!model) return;
    if (!model->floatingRegions.empty()) {
        QStringList rects;
        for (const QRect &r : model->floatingRegions) rects << logDescription(QRectF(r));
        logg(LogArea::capture,
             QStringLiteral("  %1 floating pinned region(s) — not yet composited, they will repeat: %2")
                 .arg(model->floatingRegions.size())
                 .arg(rects.join(QLatin1Char(' '))));
    }
    if (model->leftInset > 0 || model->rightInset > 0) {
        logg(LogArea::capture,
             QStringLiteral("  fixed sidebar (left %1px, right %2px) — not yet composited, it will repeat")
                 .arg(model->leftInset)
                 .arg(model->rightInset));
    }
}

// Where other frames of this capture are exact copies of the page, a seam the
// rows could not place, cut where its rows differ, is no certain seam either:
// something on the page changed between those two frames.
void distrustContradictedSeams(const std::vector<size_t> &contradicted, StitchResult &result) {
    for (size_t k : contradicted) {
        Seam &seam = result.seams[k].seam;
        if (!seam.isCertain()) continue;
        seam.decision = SeamDecision::ambiguous;
        logg(LogArea::capture,
             QStringLiteral("  seam %1: its rows differ where the other frames match exactly — NOT CONFIDENT")
                 .arg(result.seams[k].frameIndex));
    }
}

void logSeamSummary(const StitchResult &result) {
    int noMatch = 0, measuredCuts = 0;
    for (const StitchSeamReport &s : result.seams) {
        if (s.seam.decision == SeamDecision::pixelMatch) continue;
        ++noMatch;
        if (s.seam.decision == SeamDecision::measuredGeometry) ++measuredCuts;
    }
    if (noMatch == 0) return;
    QString line = QStringLiteral("  %1/%2 seams had no pixel match — %3 cut on measured geometry")
                       .arg(noMatch)
                       .arg(result.seams.size())
                       .arg(measuredCuts);
    if (noMatch - measuredCuts > 0)
        line += QStringLiteral(
                    ", %1 kept whole or cut at one of several fitting travels (expect duplicated or missing bands)")
                    .arg(noMatch - measuredCuts);
    logg(LogArea::capture, line);
}

// One canvas of the final size, checked before allocating; every piece is
// copied row by row, so no pixel is resampled and no transparent rows are
// left below the last piece.
ScrollOutcome<QImage> composite(const std::vector<Piece> &pieces, int width, double scale, const StitchLimits &limits) {
    qint64 total = 0;
    for (const Piece &p : pieces) total += p.height;
    const qint64 bytes = qint64(width) * total * 4;
    if (total <= 0 || total > std::numeric_limits<int>::max() || bytes > limits.maxOutputBytes) {
        logg(LogArea::capture, QStringLiteral("stitch: could not allocate %1×%2px canvas").arg(width).arg(total));
        return ScrollCaptureError{
            QStringLiteral("The Scroll Snip is too large to assemble. Try capturing a shorter stretch of the page.")};
    }
    QImage canvas(width, int(total), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) {
        logg(LogArea::capture, QStringLiteral("stitch: could not allocate %1×%2px canvas").arg(width).arg(total));
        return ScrollCaptureError{QStringLiteral("There isn't enough memory to assemble the Scroll Snip.")};
    }
    int y = 0;
    for (const Piece &p : pieces) {
        copySlice(canvas, y, p);
        y += p.height;
    }
    canvas.setDevicePixelRatio(scale);
    return canvas;
}

}  // namespace

ScrollOutcome<StitchResult> stitch(const std::vector<QImage> &frames,
                                   const std::vector<std::optional<int>> &expectedOverlaps,
                                   const std::optional<PageMotionModel> &model, double scale,
                                   const StitchLimits &limits, const std::vector<std::optional<int>> &knownTravels) {
    if (frames.empty())
        return ScrollCaptureError{QStringLiteral("No frames were captured. Try selecting a scrollable area.")};
    for (const QImage &frame : frames) {
        if (frame.isNull())
            return ScrollCaptureError{QStringLiteral("A captured frame couldn't be read. Try the Scroll Snip again.")};
        // The frames of one capture share its rectangle. One of another width
        // would leave a band of nothing beside it, or crop every other frame.
        if (frame.width() != frames[0].width())
            return ScrollCaptureError{QStringLiteral(
                "The captured frames differ in size, so they can't be joined. Try the Scroll Snip again.")};
    }
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1.0;
    const QImage &f0 = frames[0];
    const int n = int(frames.size());

    StitchResult result;
    if (n == 1) {
        result.image = f0;
        result.image.setDevicePixelRatio(scale);
        return result;
    }
    measureBands(frames, model, result);
    const int header = result.headerHeight, footer = result.footerHeight;

    std::vector<Piece> pieces;
    pieces.push_back({f0, 0, std::max(0, f0.height() - footer)});
    qint64 outputY = pieces.back().height;
    // The frame the next one is matched against: the last that added rows.
    SeamFrame reference = SeamFrame::prepare(f0);
    int referenceIndex = 0;
    bool anyExactFrames = false;
    std::vector<size_t> contradicted;  // seams the rows contradict, by index in result.seams
    for (int i = 1; i < n; ++i) {
        SeamFrame current = SeamFrame::prepare(frames[i]);
        const bool isFinal = i == n - 1;
        const std::optional<int> expected =
            size_t(i) < expectedOverlaps.size() ? expectedOverlaps[size_t(i)] : std::nullopt;
        // A known travel is from the frame just before; it says nothing about
        // an older reference.
        const int known =
            size_t(i) < knownTravels.size() && referenceIndex == i - 1 ? knownTravels[size_t(i)].value_or(0) : 0;
        const SeamChooser::Choice choice =
            SeamChooser::choose(reference, current, header, footer, expected, isFinal, known);
        const Seam &seam = choice.seam;
        anyExactFrames = anyExactFrames || choice.exactFrames;
        if (choice.contradicted && seam.isCertain()) contradicted.push_back(result.seams.size());
        const int frameHeight = frames[i].height();
        const int cropY = std::clamp(seam.cropTop, 0, frameHeight);
        const int height = frameHeight - cropY - (isFinal ? 0 : footer);
        logg(LogArea::capture, QString::asprintf("  seam %d: overlap %dpx, score %.2f", i, seam.overlap, seam.score) +
                                   seamSuffix(seam.decision) +
                                   QStringLiteral(", contributing %1px").arg(std::max(0, height)));
        StitchSeamReport report{i, seam, cropY, 0, -1};
        // Rows placed by exact pixels are all kept, however few. A sliver
        // placed otherwise (8 rows or fewer) is more likely a seam a few rows
        // off than new content, and is left out; the next frame is then
        // matched against the last frame that added rows, so none are lost.
        const bool exactCut = choice.byRows && seam.decision == SeamDecision::pixelMatch;
        if (exactCut ? height > 0 : height >= 9) {
            pieces.push_back({frames[i], cropY, height});
            report.contributed = height;
            report.outputY = int(std::min<qint64>(outputY, std::numeric_limits<int>::max()));
            outputY += height;
            reference = std::move(current);
            referenceIndex = i;
        }
        result.seams.push_back(report);
    }
    if (anyExactFrames) distrustContradictedSeams(contradicted, result);
    logSeamSummary(result);
    result.uncertainSeams = int(std::count_if(result.seams.begin(), result.seams.end(),
                                              [](const StitchSeamReport &s) { return !s.seam.isCertain(); }));

    auto image = composite(pieces, f0.width(), scale, limits);
    if (!image.ok()) return image.error();
    result.image = std::move(image).value();
    return result;
}

QString pixelDescription(const QImage &image) {
    if (image.isNull()) return QStringLiteral("?");
    return QStringLiteral("%1×%2px").arg(image.width()).arg(image.height());
}

}  // namespace ScrollStitcher
