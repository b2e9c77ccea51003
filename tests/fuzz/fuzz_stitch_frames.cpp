// A PNG frame as quibra-stitch loads it for the stitcher: the header's size
// is checked against the frame budget before any pixel is decoded, then the
// frame is decoded and counted in, and a small one is stitched with itself.
//
// src/scroll has no frame loader of its own yet: this follows the loading
// steps of bench/scroll/quibra_stitch.cpp. When the stitcher gains one, the
// target should call it instead.

#include "FuzzTarget.h"

#include "scroll/ScrollFrameBudget.h"
#include "scroll/StitchPipeline.h"

#include <QBuffer>
#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A budget the fuzzer's memory limit holds even when a frame decodes to
    // more than its header promised.
    constexpr qint64 kBudget = qint64(64) << 20;
    QByteArray input = Fuzz::bytes(data, size);
    QBuffer buffer(&input);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    QImageReader::setAllocationLimit(0);  // as quibra-stitch: the budget decides

    ScrollFrameBudget budget(ScrollFrameBudget::kManualFrameLimit, kBudget);
    const QSize declared = reader.size();
    if (declared.isValid() && !budget.canAdd(qint64(declared.width()) * qint64(declared.height()) * 4)) return 0;
    QImage frame = reader.read();
    if (frame.isNull() || !budget.tryAdd(frame)) return 0;
    frame.setDevicePixelRatio(1.0);

    if (qint64(frame.width()) * frame.height() <= 256 * 256) {
        const auto result = StitchPipeline::finishManual({frame, frame}, 1.0);
        if (result.ok()) Fuzz::require(!result.value().image.isNull(), "stitched into nothing");
    }
    return 0;
}
