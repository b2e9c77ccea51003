#pragma once

#include "platform/media/Mp4Writer.h"
#include "platform/media/VideoFrameConverter.h"
#include "recording/engine/RecordingEngine.h"

#include <QImage>
#include <QTest>

#include <vector>

// The shape of an abandoned take: by default two seconds of a 320×240 take
// at 30 fps. `dropEvery` > 0 leaves out every such frame (the last of each
// group), as a busy machine drops frames; the take's rate stays the same.
struct AbandonedTakeShape {
    QSize size{320, 240};
    int fps = 30;
    int frames = 60;
    int dropEvery = 0;
};

// A take with sound, written and then abandoned, as a crash leaves them: the
// fragments of `output`'s take.
inline void writeAbandonedTake(const QString &output, const AbandonedTakeShape &shape = {}) {
    Mp4WriterSettings settings;
    settings.path = RecordingEngine::fragmentPath(output);
    settings.size = shape.size;
    settings.fps = shape.fps;
    MediaWriteError error;
    auto writer = Mp4Writer::open(settings, &error);
    QVERIFY(writer);
    VideoFrameConverter converter(settings.size);
    QImage picture(settings.size, QImage::Format_RGB32);
    const int samplesPerFrame = 48000 / shape.fps;
    std::vector<float> silence(size_t(samplesPerFrame) * 2, 0.0f);
    for (int i = 0; i < shape.frames; ++i) {
        picture.fill(qRgb(i * 255 / shape.frames, 100, 200));
        const bool dropped = shape.dropEvery > 0 && i % shape.dropEvery == shape.dropEvery - 1;
        if (!dropped) QVERIFY(writer->appendVideo(converter.convert(picture), i));
        QVERIFY(writer->appendAudio(silence.data(), samplesPerFrame, int64_t(i) * samplesPerFrame));
    }
}
