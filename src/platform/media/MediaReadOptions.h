#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <memory>

// How a media file is read: the time budget, a way to stop early, and which
// containers are accepted.
struct MediaReadOptions {
    // Containers with video that Quibra records, trims or uploads, as FFmpeg
    // names its demuxers. Playlist and concatenation formats stay out: they
    // open further files.
    static constexpr const char *kVideoContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";

    // Budget for opening (and probing) and then for each frame asked for. A
    // file on a stalled mount or one built to make the demuxer loop ends in
    // a timedOut error instead of a hang.
    std::chrono::milliseconds timeout{10'000};
    // Set from any thread to end the current step with a cancelled error.
    std::shared_ptr<const std::atomic_bool> cancel;
    // Decoder threads; 1 suits workers that already run side by side.
    int decoderThreads = 1;
    QByteArray containers = kVideoContainers;
};
