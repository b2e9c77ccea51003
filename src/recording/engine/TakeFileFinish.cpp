/*
 * Closes a take: gathers its figures, ends the fragment writer and has the fragments rewritten
 * into the output. The figures are read from the loop, mixer and writer before the latter two are
 * released. A take without a writer or without video loses both files and returns an error;
 * otherwise the rewrite decides the result. The figures are logged in each case.
 */
#include "recording/engine/TakeFileFinish.h"

#include "platform/media/Mp4Finisher.h"
#include "recording/engine/RecordingRequest.h"
#include "recording/engine/RecordingTake.h"
#include "support/AppLog.h"

#include <QFile>

namespace {

QString finishLogDescription(const EngineError &error) {
    return safeLogDescription(error.domain, error.code);
}

// Rewrites the fragments into the output; what plays is kept even after a
// failure, which was reported when it happened.
std::optional<EngineError> keepWhatPlays(RecordingTake &take, const std::optional<EngineError> &failure) {
    const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(take.fragmentFile, take.outputFile);
    // The playable check outranks the write failure: when something plays, the failure is only
    // logged and the caller gets no error. When nothing plays, the earlier failure is returned in
    // preference to the rewrite's own, since it came first.
    if (!outcome.playable) {
        QFile::remove(take.outputFile);
        if (failure) return failure;
        return engineError(outcome.error, RecordingEngineError::writerFailed);
    }
    if (failure) {
        logg(LogArea::recorder,
             QStringLiteral("capture transport stop warning — %1").arg(finishLogDescription(*failure)));
    } else if (!outcome.faststart) {
        logg(LogArea::recorder,
             QStringLiteral("capture transport stop warning — %1")
                 .arg(finishLogDescription(engineError(outcome.error, RecordingEngineError::writerFailed))));
    }
    return std::nullopt;
}

void logFigures(const RecordingStatistics &statistics) {
    // At least 1, so a take that delivered nothing does not divide by zero. Grab time is averaged
    // over all grabs, including those whose frame was dropped, and the other times over delivered
    // frames: 500 ms in 100 grabs logs 5.00, 180 ms of converting for 90 frames logs 2.00.
    const double frames = double(std::max<int64_t>(statistics.video.delivered, 1));
    logg(LogArea::recorder,
         QStringLiteral("capture transport stopped — %1 frames, %2 dropped, grab %3ms convert %4ms encode %5ms mux "
                        "%6ms per frame")
             .arg(statistics.video.delivered)
             .arg(statistics.video.droppedQueueFull)
             .arg(QString::asprintf("%.2f", statistics.video.grabMs / std::max<int64_t>(statistics.video.grabs, 1)))
             .arg(QString::asprintf("%.2f", statistics.video.convertMs / frames))
             .arg(QString::asprintf("%.2f", statistics.writer.videoEncodeMs / frames))
             .arg(QString::asprintf("%.2f", statistics.writer.muxMs / frames)));
}

}  // namespace

namespace TakeFileFinish {

std::optional<EngineError> finish(RecordingTake &take, RecordingStatistics &statistics) {
    std::optional<EngineError> result;
    if (take.loop) statistics.video = take.loop->statistics();
    if (take.mixer) statistics.mixer = take.mixer->statistics();
    statistics.pausedSeconds = take.timeline.pausedTotal();
    statistics.videoSeconds = take.timeline.videoEnd();
    take.mixer.reset();

    if (!take.writer) {
        result = EngineError::of(RecordingEngineError::writerFailed);
        take.discardFiles();
    } else if (take.writer->stats().videoPackets == 0 && take.writer->stats().videoFrames == 0) {
        take.writer.reset();
        take.discardFiles();
        result = EngineError::of(RecordingEngineError::noVideoFrames);
    } else {
        statistics.writer = take.writer->stats();
        // A writer that has already failed is not asked to finish. The figures read after this
        // call replace those read before it.
        const bool finished = !take.writer->failed() && take.writer->finish();
        statistics.writer = take.writer->stats();
        // Copied out while the writer still exists. Without a media error this holds the
        // writerFailed fallback, which is used only when finishing returned false.
        const EngineError failure = engineError(take.writer->error(), RecordingEngineError::writerFailed);
        take.writer.reset();
        result = keepWhatPlays(take, finished ? std::optional<EngineError>() : failure);
    }
    logFigures(statistics);
    return result;
}

}  // namespace TakeFileFinish
