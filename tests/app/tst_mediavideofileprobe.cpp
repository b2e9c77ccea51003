/*
 * Makes a two-second clip with ffmpeg, tags a copy as rotated, and checks what the probe reports
 * for that copy, for text named like a video and for a path with no file.
 */
#include "app/MediaVideoFileProbe.h"
#include "testing/FfmpegFixtures.h"

#include <QTemporaryDir>
#include <QTest>

// Upload Video reads a file's facts through the media layer: the shown size
// after rotation, the frame rate and the length, or nothing for non-video.
class TestMediaVideoFileProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWhatUploadVideoNeeds() {
        if (!FfmpegFixtures::available()) QSKIP("needs ffmpeg and ffprobe");
        QTemporaryDir dir;
        const QString landscape = dir.filePath("landscape.mp4");
        const QString portrait = dir.filePath("portrait.mp4");
        QVERIFY(FfmpegFixtures::makeVideo(landscape, "color=c=gray:size=1920x1080:rate=30", 2.0));
        QVERIFY(FfmpegFixtures::tagRotation(landscape, portrait, 90));

        const MediaVideoFileProbe probe;
        const std::optional<VideoFileFacts> facts = probe.probe(portrait);
        QVERIFY(facts);
        QVERIFY(facts->hasVideoTrack);
        // The 90 degree tag turns the 1920x1080 picture on its side, so a probe that ignored it
        // would fail here.
        QCOMPARE(facts->displaySize, QSizeF(1080, 1920));
        QCOMPARE(qRound(facts->nominalFrameRate), 30);
        // Containers may round the length, so anything between 1.9 and 2.1 s passes.
        QVERIFY(qAbs(facts->durationSeconds - 2.0) < 0.1);

        const QString text = dir.filePath("notes.mp4");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a video");
        // Closing flushes the buffered text to disk before the probe opens the file.
        file.close();
        QVERIFY(!probe.probe(text));
        QVERIFY(!probe.probe(dir.filePath("missing.mp4")));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMediaVideoFileProbe)
#include "tst_mediavideofileprobe.moc"
