#pragma once

#include "platform/media/MediaWriteError.h"

#include <QString>

// Turns a fragmented recording into the file a user keeps. The fragments
// are copied packet by packet (no re-encoding) into a plain MPEG-4 file
// with its index at the front ("faststart"), which every player and the
// trim export read quickly. Whatever can be read of a damaged recording is
// kept: reading stops at the first unreadable packet. When the rewrite
// cannot be made (a full disk), the fragmented file itself becomes the
// result, because it plays as it is. Only a file without a single readable
// video packet is deleted.
namespace Mp4Finisher {

struct Outcome {
    bool playable = false;   // a file is at the output path
    bool faststart = false;  // it is the rewritten plain file
    qint64 videoPackets = 0;
    qint64 audioPackets = 0;
    MediaWriteError error;  // why the rewrite failed, or why nothing is left
};

// Moves `fragmentedPath` to `outputPath` as described above; the
// fragmented file is gone afterwards in every case.
Outcome finish(const QString &fragmentedPath, const QString &outputPath);

}  // namespace Mp4Finisher
