/*
 * Checks VideoProbe and VideoOrientation against clips that ffmpeg generates. initTestCase fills
 * the shared folder m_dir once, and the data-driven tests then pick clips by file name. Readable
 * files are compared with what ffprobe reports, refused ones by their error code, and display
 * matrices are tested as bare numbers without a file.
 */
#include "platform/media/VideoOrientation.h"
#include "platform/media/VideoProbe.h"
#include "testing/FfmpegFixtures.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using Code = MediaError::Code;
// Lets a Code travel in a QVariant, which addColumn<Code> and QFETCH need for the "code" column.
Q_DECLARE_METATYPE(MediaError::Code)

class TestVideoProbe : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        using FfmpegFixtures::makeVideo;
        // Flat colour compresses to almost nothing, so even 4K takes little time.
        QVERIFY(makeVideo(path("1080p.mp4"), "color=c=gray:size=1920x1080:rate=30000/1001", 12.6));
        // Must be made before the others that build on it: portrait.mp4 and truncated.mp4 here,
        // and the playlist target and locked.mp4 in the refusal test.
        QVERIFY(makeVideo(path("720p.mp4"), "testsrc2=size=1280x720:rate=30", 1));
        QVERIFY(FfmpegFixtures::tagRotation(path("720p.mp4"), path("portrait.mp4"), 90));
        QVERIFY(makeVideo(path("4k.mp4"), "color=c=navy:size=3840x2160:rate=60", 0.5));
        // Neither generated source has a length of its own, so the -t 2 on the output is what ends
        // both streams.
        QVERIFY(FfmpegFixtures::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "2",
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"},
            path("sound.mp4")));
        QVERIFY(FfmpegFixtures::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "aac"},
                                       path("audio-only.mp4")));
        // The MP4 writer puts the index last: cutting the file loses it.
        QVERIFY(FfmpegFixtures::truncatedCopy(path("720p.mp4"), path("truncated.mp4"), 0.5));
    }

    // Our reading of each file against ffprobe's.
    void matchesFfprobe_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("display");
        QTest::newRow("1080p at 29.97 fps, 12.6 s") << "1080p.mp4" << QSize(1920, 1080);
        QTest::newRow("720p") << "720p.mp4" << QSize(1280, 720);
        QTest::newRow("rotated portrait") << "portrait.mp4" << QSize(720, 1280);
        QTest::newRow("4K") << "4k.mp4" << QSize(3840, 2160);
        QTest::newRow("video with sound") << "sound.mp4" << QSize(640, 360);
        // QSize() is -1 x -1, not 0 x 0, and it is compared exactly: without video the probe has
        // to leave displaySize at its default.
        QTest::newRow("audio only") << "audio-only.mp4" << QSize();
    }
    void matchesFfprobe() {
        QFETCH(QString, name);
        QFETCH(QSize, display);
        const auto expected = FfmpegFixtures::probe(path(name));
        QVERIFY(expected);
        const auto info = VideoProbe::probe(path(name));
        QVERIFY2(info, qPrintable(info.error().logText()));

        const double duration = (*expected)["format"]["duration"].toString().toDouble();
        QVERIFY(info->durationSeconds);
        QVERIFY2(std::abs(*info->durationSeconds - duration) < 1e-3,
                 qPrintable(QString("%1 vs ffprobe %2").arg(*info->durationSeconds).arg(duration)));

        const QJsonObject video = FfmpegFixtures::firstVideoStream(*expected);
        QCOMPARE(info->hasVideo, !video.isEmpty());
        QCOMPARE(info->displaySize, display);
        // An audio file has no stream object to compare with, so this branch ends the test before
        // the reads of width, height and frame rate below.
        if (video.isEmpty()) {
            QVERIFY(info->hasAudio);
            QVERIFY(info->storedSize.isEmpty());
            QVERIFY(!info->frameRate);
            return;
        }
        // ffprobe's width and height are those before rotation. For portrait.mp4 that is 1280x720,
        // while the display size checked above is 720x1280.
        QCOMPARE(info->storedSize, QSize(video["width"].toInt(), video["height"].toInt()));
        // The absolute value and the remainder make the direction irrelevant: 90, -90 and 270 all
        // leave 90, while 0 and 180 leave 0.
        const bool quarterTurn = std::abs(FfmpegFixtures::rotationOf(video)) % 180 == 90;
        QCOMPARE(info->orientation.swapsAxes(), quarterTurn);
        QVERIFY(info->frameRate);
        // The rate is a fraction such as 30000/1001, about 29.970. A tolerance of 0.001 still
        // tells it from a rate rounded to 30.
        QVERIFY(std::abs(*info->frameRate - FfmpegFixtures::rational(video["avg_frame_rate"].toString())) < 1e-3);
    }

    void refusesWhatIsNoReadableVideo_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Code>("code");
        QTest::newRow("missing") << "nothing-here.mp4" << Code::missing;
        QTest::newRow("inside a missing folder") << "no-folder/x.mp4" << Code::missing;
        QTest::newRow("folder") << "folder.mp4" << Code::notRegularFile;
        QTest::newRow("FIFO") << "fifo.mp4" << Code::notRegularFile;
        QTest::newRow("empty file") << "empty.mp4" << Code::notMedia;
        QTest::newRow("text named .mp4") << "notes.mp4" << Code::notMedia;
        QTest::newRow("index cut off") << "truncated.mp4" << Code::notMedia;
        QTest::newRow("playlist that opens other files") << "list.mp4" << Code::notMedia;
        QTest::newRow("unreadable") << "locked.mp4" << Code::unreadable;
    }
    // The whole setup runs again for every row in the same folder, so each step has to cope with
    // what the previous row left behind.
    void refusesWhatIsNoReadableVideo() {
        QFETCH(QString, name);
        QFETCH(Code, code);
        QDir().mkpath(path("folder.mp4"));
        // mkfifo fails on an existing path, hence the check first.
        if (!QFileInfo::exists(path("fifo.mp4"))) QCOMPARE(::mkfifo(qPrintable(path("fifo.mp4")), 0600), 0);
        QFile(path("empty.mp4")).open(QIODevice::WriteOnly);
        QFile notes(path("notes.mp4"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("meeting notes, not a video\n");
        notes.close();
        QFile list(path("list.mp4"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The playlist names a real, readable clip. A reader that followed it would find a video
        // and succeed, so notMedia shows that it wasn't followed.
        list.write(
            ("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n" + path("720p.mp4") + "\n#EXT-X-ENDLIST\n").toUtf8());
        list.close();
        // QFile::copy never overwrites, so from the second row on it returns false and the
        // existing copy is accepted instead.
        QVERIFY(QFile::copy(path("720p.mp4"), path("locked.mp4")) || QFileInfo::exists(path("locked.mp4")));
        QFile::setPermissions(path("locked.mp4"), QFileDevice::Permissions());
        // Only this row depends on permissions, so the others still run as root.
        if (code == Code::unreadable && ::geteuid() == 0) QSKIP("root reads files without read permission");

        QElapsedTimer timer;
        timer.start();
        const auto info = VideoProbe::probe(path(name));
        QVERIFY(!info);
        QCOMPARE(info.error().code, code);
        QVERIFY(!info.error().description().isEmpty());
        // The log text must not give away the file's name.
        QVERIFY(!info.error().logText().contains(name));
        // A plain open of a FIFO for reading waits for a writer, and none ever comes here.
        QVERIFY2(timer.elapsed() < 5000, "a FIFO must not block the reader");
    }

    void deadlineAndCancelEndTheRead() {
        MediaReadOptions late;
        // A negative timeout is over before the read begins, so the result doesn't depend on how
        // fast the machine is.
        late.timeout = std::chrono::milliseconds(-1);
        const auto timedOut = VideoProbe::probe(path("1080p.mp4"), late);
        QVERIFY(!timedOut);
        QCOMPARE(timedOut.error().code, Code::timedOut);

        MediaReadOptions stopped;
        // The flag is already set when the probe starts, which avoids a race between cancelling
        // and finishing.
        auto flag = std::make_shared<std::atomic_bool>(true);
        stopped.cancel = flag;
        const auto cancelled = VideoProbe::probe(path("1080p.mp4"), stopped);
        QVERIFY(!cancelled);
        QCOMPARE(cancelled.error().code, Code::cancelled);
    }

    // The display matrix as stored by recorders: quarter turns both ways,
    // mirroring, and matrices that carry no usable orientation.
    void orientationFromDisplayMatrix_data() {
        QTest::addColumn<QList<int>>("matrix");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<bool>("identity");
        // The matrix holds fixed-point numbers: 65536 is 1.0 in the first two columns, and 1 << 30
        // is 1.0 in the last one.
        constexpr int one = 65536;
        const int w = 1 << 30;
        QTest::newRow("identity") << QList<int>{one, 0, 0, 0, one, 0, 0, 0, w} << QSize(1280, 720) << true;
        QTest::newRow("quarter turn") << QList<int>{0, one, 0, -one, 0, 0, 0, 0, w} << QSize(720, 1280) << false;
        QTest::newRow("other quarter turn") << QList<int>{0, -one, 0, one, 0, 0, 0, 0, w} << QSize(720, 1280) << false;
        QTest::newRow("half turn") << QList<int>{-one, 0, 0, 0, -one, 0, 0, 0, w} << QSize(1280, 720) << false;
        QTest::newRow("mirrored") << QList<int>{-one, 0, 0, 0, one, 0, 0, 0, w} << QSize(1280, 720) << false;
        // Applying the factor 4 would turn 1280x720 into 2880x5120. The expected 720x1280 shows
        // that only the direction of the axes counts.
        QTest::newRow("scaled quarter turn keeps the size")
            << QList<int>{0, 4 * one, 0, -4 * one, 0, 0, 0, 0, w} << QSize(720, 1280) << false;
        QTest::newRow("all zero") << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0} << QSize(1280, 720) << true;
        // Both rows point along x, so the determinant is 0 and the picture would collapse to a
        // line. Such a matrix counts as no rotation, like the all-zero one.
        QTest::newRow("parallel rows") << QList<int>{one, 0, 0, one, 0, 0, 0, 0, w} << QSize(1280, 720) << true;
    }
    void orientationFromDisplayMatrix() {
        QFETCH(QList<int>, matrix);
        QFETCH(QSize, display);
        QFETCH(bool, identity);
        // QFETCH delivers a QList<int>; the vector gives the contiguous int32_t values that
        // fromDisplayMatrix takes by pointer.
        std::vector<int32_t> m(matrix.begin(), matrix.end());
        const VideoOrientation o = VideoOrientation::fromDisplayMatrix(m.data());
        QCOMPARE(o.displaySize(QSize(1280, 720)), display);
        QCOMPARE(o.isIdentity(), identity);
        // A null pointer, meaning no matrix at all, also has to give the identity.
        QCOMPARE(VideoOrientation::fromDisplayMatrix(nullptr).isIdentity(), true);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoProbe)
#include "tst_videoprobe.moc"
