#pragma once

#include "platform/media/MediaWriteError.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// One cut of a video file into a new file: the range [startMs, endMs) of the
// source, written to `output` as MPEG-4 with its index at the front. The
// two ways of making it (a stream copy, a re-encode) share these types.
struct TrimCutRequest {
    QString source;
    QString output;  // created by the cut; the caller deletes it after a failure
    int64_t startMs = 0;
    int64_t endMs = 0;
    // Set from any thread to stop the cut early (it then ends `cancelled`).
    std::shared_ptr<const std::atomic_bool> cancel;
    // Called on the cutting thread with the share done so far, 0 to 1.
    std::function<void(float)> progress;
};

struct TrimCutResult {
    enum class Status {
        done,
        notCopyable,  // the stream copy cannot keep this file's streams; a re-encode can
        failed,
        cancelled,
    };
    Status status = Status::done;
    MediaWriteError error;  // why, for notCopyable and failed

    static TrimCutResult fail(const MediaWriteError &error) { return {Status::failed, error}; }
    bool ok() const { return status == Status::done; }
};

// Copies the packets without decoding them. The picture must start exactly
// at the in-point, but a copy can only start at a key frame: the copy starts
// at the key frame at or before the in-point, its times are shifted so that
// the in-point is zero (the lead-in gets negative times), and the MP4 edit
// list the muxer writes for negative times hides the lead-in from players.
// Each track ends at the out-point: its last sample is shortened to end
// there. notCopyable for codecs MPEG-4 cannot hold and for video with
// reordered frames (B-frames), whose cut points the copy cannot honour.
namespace StreamCopyCut {
TrimCutResult cut(const TrimCutRequest &request);
}

// Decodes the range and encodes it again (H.264 and AAC), for files the
// copy cannot keep. Slower, and frame-exact by construction.
namespace ReencodeCut {
TrimCutResult cut(const TrimCutRequest &request);
}
