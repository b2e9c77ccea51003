#pragma once

#include "platform/media/Mp4Writer.h"
#include "platform/media/VideoFrameConverter.h"
#include "recording/engine/RecordingEngine.h"

#include <QImage>
#include <QTest>

#include <vector>

// Two seconds of a 320×240 take at 30 fps, with sound, written and then
// abandoned, as a crash leaves them: the fragments of `output`'s take.
inline void writeAbandonedTake(const QString &output) {
    Mp4WriterSettings settings;
    settings.path = RecordingEngine::fragmentPath(output);
    settings.size = QSize(320, 240);
    settings.fps = 30;
    MediaWriteError error;
    auto writer = Mp4Writer::open(settings, &error);
    QVERIFY(writer);
    VideoFrameConverter converter(settings.size);
    QImage picture(settings.size, QImage::Format_RGB32);
    std::vector<float> silence(1600 * 2, 0.0f);
    for (int i = 0; i < 60; ++i) {
        picture.fill(qRgb(i * 4, 100, 200));
        QVERIFY(writer->appendVideo(converter.convert(picture), i));
        QVERIFY(writer->appendAudio(silence.data(), 1600, int64_t(i) * 1600));
    }
}
