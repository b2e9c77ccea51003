#pragma once

#include "platform/media/ByteSink.h"

#include <QSize>
#include <QString>

#include <cstdint>

// What Mp4Writer writes: the file, the video's size, rate and encoder, how
// the file is cut into fragments, and the audio it takes and stores.
struct Mp4WriterSettings {
    QString path;  // the file to write
    QSize size;    // output size in pixels, even in both directions
    int fps = 30;  // video time base is 1/fps; one key frame every fps frames
    int64_t videoBitRate = 8'000'000;
    QString preset = QStringLiteral("veryfast");  // libx264 preset
    // Fragments, each on disk as soon as it is cut, so a file cut off by a
    // crash or a full disk still plays up to its last fragment. They are cut
    // at every key frame and besides every `fragmentMs` of video (every
    // `firstFragmentMs` in the first `shortFragmentsForMs`, so a take killed
    // early keeps nearly all it recorded).
    bool fragmented = true;
    int firstFragmentMs = 250;
    int shortFragmentsForMs = 2000;
    int fragmentMs = 500;
    int inputAudioRate = 48000;  // what appendAudio() receives, interleaved float
    int inputAudioChannels = 2;
    int audioRate = 44100;  // what the file holds: AAC
    int audioChannels = 1;
    int64_t audioBitRate = 128'000;
    ByteSinkFactory sinkFactory;  // empty: FileByteSink::open
};
