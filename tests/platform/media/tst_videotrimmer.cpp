/*
 * Trims generated clips with VideoTrimmer and decodes the results to see exactly which frames are
 * left. Every frame carries its own number in its grey levels, which shownFrames reads back, so a
 * cut that is off by one frame shows up. A trim replaces the file in place, so each test works on
 * a file in a folder of its own, which leftovers then checks for stray output. trimNow is tested
 * as a blocking call, and the last test covers the signal-based form.
 */
#include "platform/media/VideoTrimmer.h"
#include "testing/FfmpegFixtures.h"
#include "testing/MediaProbe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// 30 fps, key frame every second, no B-frames (like our recordings): the
// frame number is burnt in as three grey blocks, one decimal digit each
// (ones left, hundreds right), and a 440 Hz tone plays throughout.
const QStringList kCounterSource = {"-f",
                                    "lavfi",
                                    "-i",
                                    "nullsrc=s=160x96:r=30,geq=lum='24*if(lt(X,53),mod(N,10),if(lt(X,106),mod(floor(N/"
                                    "10),10),floor(N/100)))+12':cb=128:cr=128",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:sample_rate=44100",
                                    "-t",
                                    "10",
                                    "-c:v",
                                    "libx264",
                                    "-preset",
                                    "ultrafast",
                                    "-bf",
                                    "0",
                                    "-g",
                                    "30",
                                    "-pix_fmt",
                                    "yuv420p",
                                    "-c:a",
                                    "aac",
                                    "-movflags",
                                    "+faststart"};

// An empty result means the file didn't open; a real SHA-256 digest has 32 bytes even for an empty
// file.
QByteArray digest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The frame numbers a decoder shows, in order.
QList<int> shownFrames(const QString &path) {
    // With passthrough ffmpeg neither repeats nor drops frames to even out the rate, so the list
    // has one entry per decoded frame.
    const QByteArray raw = MediaProbe::run(
        "ffmpeg", {"-v", "error", "-i", path, "-vsync", "passthrough", "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    QList<int> frames;
    // The luma plane as stored, without a range conversion.
    const int size = 160 * 96 * 3 / 2;
    // One yuv420p frame takes 160 * 96 * 3 / 2 = 23040 bytes, luma first. An incomplete frame at
    // the end is ignored.
    for (qsizetype at = 0; at + size <= raw.size(); at += size) {
        // Samples row 48, the middle of the picture. A digit d is drawn as luma 24 * d + 12, so
        // taking off 12 and adding half a step of 12 rounds to the nearest digit: 7 is drawn as
        // 180, and anything from 168 to 191 reads as 7.
        const auto digit = [&](int x) { return (uchar(raw[at + 48 * 160 + x]) - 12 + 12) / 24; };
        // The columns lie near the middle of the three blocks, away from their blurred edges.
        // Frame 149 reads as 9 + 10 * 4 + 100 * 1.
        frames << digit(26) + 10 * digit(80) + 100 * digit(133);
    }
    return frames;
}

// Top-level box names of an MP4 file, in order.
QStringList boxes(const QString &path) {
    QFile file(path);
    QStringList names;
    if (!file.open(QIODevice::ReadOnly)) return names;
    qint64 at = 0;
    // A box header takes at least 8 bytes. The limit of 16 names bounds the walk through a damaged
    // file.
    while (at + 8 <= file.size() && names.size() < 16) {
        file.seek(at);
        const QByteArray head = file.read(16);
        // Sizes are big-endian. The top byte is widened to quint32 first, since shifting it by 24
        // as an int could run into the sign bit.
        quint64 size =
            (quint32(uchar(head[0])) << 24) | (uchar(head[1]) << 16) | (uchar(head[2]) << 8) | uchar(head[3]);
        // Size 1 means that the real size follows the name as a 64-bit number, which is why 16
        // bytes are read.
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) size = (size << 8) | uchar(head[i]);
        }
        names << QString::fromLatin1(head.mid(4, 4));
        // Size 0 means the box runs to the end of the file, and 1 to 7 can't even hold the header.
        // Without this stop, a size of 0 would read the same box again.
        if (size < 8) break;
        at += qint64(size);
    }
    return names;
}

// Includes hidden files, so a temporary file with a leading dot is noticed too. The clip itself is
// listed as well, so a tidy folder gives just its name.
QStringList leftovers(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

class TestVideoTrimmer : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the clip made in initTestCase. Tests trim copies of it, never the clip itself.
    QString m_counter;

    // Empties the test's folder first, because QFile::copy doesn't overwrite and a stray file from
    // before would upset the leftovers check.
    QString freshCopy(const QString &name) {
        QDir(m_dir.filePath(name)).removeRecursively();
        QDir().mkpath(m_dir.filePath(name));
        const QString path = m_dir.filePath(name + "/take.mp4");
        QFile::copy(m_counter, path);
        return path;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        m_counter = m_dir.filePath("counter.mp4");
        QVERIFY(FfmpegFixtures::ffmpeg(kCounterSource, m_counter));
        // Tests the frame reader on the uncut clip first: 10 s at 30 fps must read as 0 to 299, or
        // the checks below would mean nothing.
        const QList<int> frames = shownFrames(m_counter);
        QCOMPARE(frames.size(), 300);
        QCOMPARE(frames.first(), 0);
        QCOMPARE(frames.last(), 299);
    }

    // The picture starts at the frame shown at the in-point and ends with
    // the frame shown just before the out-point, whether or not the in-point
    // is a key frame; sound is kept; the index is at the front.
    void cutsExactFrames_data() {
        // At 30 fps the first frame is the start time times 30, rounded down: 2517 ms gives 75.51,
        // so 75. The last is the last one to begin before the end: frame 150 begins exactly at
        // 5000 ms and is left out, so 149.
        QTest::addColumn<int>("startMs");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<int>("firstFrame");
        QTest::addColumn<int>("lastFrame");
        QTest::newRow("mid-GOP in-point") << 2517 << 5000 << 75 << 149;
        QTest::newRow("in-point on a key frame") << 3000 << 4500 << 90 << 134;
        QTest::newRow("from the start") << 0 << 1234 << 0 << 37;
        QTest::newRow("to the end") << 8020 << 10000 << 240 << 299;
        QTest::newRow("a third of a second") << 6990 << 7300 << 209 << 218;
    }
    void cutsExactFrames() {
        QFETCH(int, startMs);
        QFETCH(int, endMs);
        QFETCH(int, firstFrame);
        QFETCH(int, lastFrame);
        const QString path = freshCopy(QTest::currentDataTag());
        const VideoTrimmer::Result result = VideoTrimmer::trimNow(path, startMs, endMs);
        QVERIFY2(result.ok(), qPrintable(result.error.logText() + " " + result.error.cause.cause));
        QCOMPARE(result.url, path);
        QCOMPARE(int(result.method), int(VideoTrimmer::Method::streamCopy));

        const QList<int> frames = shownFrames(path);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.first(), firstFrame);
        QCOMPARE(frames.last(), lastFrame);
        // Together with the first and last frame, the count shows that none was lost or repeated
        // between them: 149 - 75 + 1 = 75.
        QCOMPARE(frames.size(), lastFrame - firstFrame + 1);

        const QJsonObject probed = MediaProbe::probe(path);
        const double duration = probed["format"].toObject()["duration"].toString().toDouble();
        // The tolerance is just under one frame (33 ms), since whole frames rarely fill the range
        // exactly: 75 frames last 2.5 s, the range 2.483 s.
        QVERIFY2(std::abs(duration - (endMs - startMs) / 1000.0) < 0.03, qPrintable(QString::number(duration)));
        const QJsonObject audio = MediaProbe::stream(probed, "audio");
        QVERIFY(!audio.isEmpty());
        const double audioDuration = audio["duration"].toString().toDouble();
        // Sound is cut in whole AAC frames of 1024 samples, about 23 ms at 44100 Hz, so the limit
        // leaves room for two.
        QVERIFY2(std::abs(audioDuration - (endMs - startMs) / 1000.0) < 0.05,
                 qPrintable(QString::number(audioDuration)));

        const QStringList top = boxes(path);
        // A missing mdat gives index -1 and fails the second comparison, so both boxes have to be
        // there.
        QVERIFY2(top.indexOf("moov") >= 0 && top.indexOf("moov") < top.indexOf("mdat"), qPrintable(top.join(',')));
        QCOMPARE(leftovers(QFileInfo(path).absolutePath()), QStringList{"take.mp4"});
    }

    // B-frames can't be cut by copying packets: the range is re-encoded,
    // with the same exact first and last frames, and sound kept.
    void reencodesReorderedVideo() {
        const QString path = m_dir.filePath("bframes/take.mp4");
        QDir().mkpath(m_dir.filePath("bframes"));
        QStringList arguments = kCounterSource;
        // Changes the value after -bf from 0 to 3; everything else stays as in the counter clip.
        arguments[arguments.indexOf("-bf") + 1] = "3";
        QVERIFY(FfmpegFixtures::ffmpeg(arguments, path));
        const auto result = VideoTrimmer::trimNow(path, 2517, 5000);
        QVERIFY2(result.ok(), qPrintable(result.error.logText() + " " + result.error.cause.cause));
        QCOMPARE(int(result.method), int(VideoTrimmer::Method::reencode));
        const QList<int> frames = shownFrames(path);
        QVERIFY(!frames.isEmpty());
        QCOMPARE(frames.first(), 75);
        QCOMPARE(frames.last(), 149);
        QCOMPARE(frames.size(), 75);
        const QJsonObject probed = MediaProbe::probe(path);
        const double audio = MediaProbe::stream(probed, "audio")["duration"].toString().toDouble();
        QVERIFY2(std::abs(audio - 2.5) < 0.06, qPrintable(QString::number(audio)));
        QCOMPARE(leftovers(QFileInfo(path).absolutePath()), QStringList{"take.mp4"});
    }

    // Failures leave the source byte for byte as it was and no output behind.
    void failureLeavesSource_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "truncate";
        QTest::newRow("not a video") << "text";
        QTest::newRow("cancelled") << "cancel";
    }
    void failureLeavesSource() {
        QFETCH(QString, damage);
        const QString path = freshCopy("fail-" + damage);
        // The index is at the front and survives the cut, so the trim has to notice that frame
        // data is missing later in the range.
        if (damage == "truncate") {
            QFile file(path);
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("not a video at all\n");
        }
        // Taken after the damage, so the trimmer is held to the file as it received it. The QFile
        // objects above are closed by then, with their writes flushed.
        const QByteArray before = digest(path);
        // Set before the start for the "cancel" row only; the other rows have to fail because of
        // the file.
        auto cancel = std::make_shared<std::atomic_bool>(damage == "cancel");
        const auto result = VideoTrimmer::trimNow(path, 1000, 9000, cancel);
        QVERIFY(!result.ok());
        QCOMPARE(digest(path), before);
        QCOMPARE(leftovers(QFileInfo(path).absolutePath()), QStringList{"take.mp4"});
        QVERIFY(!result.error.description().isEmpty());
        QVERIFY(!result.error.logText().contains(path));
    }

    // The object form: progress on the owner's thread, ending with 1.0,
    // then one finished(); a second start while one runs is refused.
    void reportsProgressThenFinishes() {
        const QString path = freshCopy("async");
        VideoTrimmer trimmer;
        QSignalSpy progress(&trimmer, &VideoTrimmer::progress);
        QSignalSpy finished(&trimmer, &VideoTrimmer::finished);
        QVERIFY(trimmer.start(path, 1000, 8000));
        QVERIFY(!trimmer.start(path, 0, 1000));
        // wait() runs the event loop, without which signals queued from another thread would not
        // arrive.
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().first().toFloat(), 1.0f);
        // The spy keeps signal arguments as QVariants; this is the first argument of the first
        // emission.
        const auto result = finished.first().first().value<VideoTrimmer::Result>();
        QVERIFY(result.ok());
        QVERIFY(!trimmer.isRunning());
    }
};

Q_DECLARE_METATYPE(VideoTrimmer::Result)

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoTrimmer)
#include "tst_videotrimmer.moc"
