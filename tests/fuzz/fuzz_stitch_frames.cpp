// A PNG frame as quibra-stitch loads it for the stitcher: through the frame
// loader, which reads the header and refuses a decode past the budget, then
// counted in, and a small frame is stitched with itself.

#include "FuzzTarget.h"

#include "scroll/FrameFileLoader.h"
#include "scroll/ScrollFrameBudget.h"
#include "scroll/StitchPipeline.h"

#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A budget the fuzzer's memory limit holds even when a frame decodes to
    // more than its header promised.
    constexpr qint64 kBudget = qint64(64) << 20;
    const QByteArray input = Fuzz::bytes(data, size);
    // As quibra-stitch: Qt's own cap sits just above the budget, which decides.
    QImageReader::setAllocationLimit(int(kBudget >> 20) + 1);
    ScrollFrameBudget budget(ScrollFrameBudget::kManualFrameLimit, kBudget);
    auto decoded = FrameFileLoader::decode(input, kBudget);
    if (!decoded.ok()) return 0;
    QImage frame = decoded.value();
    if (frame.isNull() || !budget.tryAdd(frame)) return 0;
    frame.setDevicePixelRatio(1.0);

    if (qint64(frame.width()) * frame.height() <= 256 * 256) {
        const auto result = StitchPipeline::finishManual({frame, frame}, 1.0);
        if (result.ok()) Fuzz::require(!result.value().image.isNull(), "stitched into nothing");
    }
    return 0;
}
