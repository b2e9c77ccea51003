#include "platform/media/VideoFrameGrabber.h"
#include "testing/FfmpegFixtures.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <thread>

using Code = MediaError::Code;

namespace {

// The time-coded clip: 10 frames a second for 4 s, frame N a flat grey of
// luma 40 + 5·N, key frames every 2.5 s and B-frames, so a grab must seek
// to the key frame before the time and decode forward in display order.
constexpr double kFps = 10;
constexpr int kFrames = 40;

// Which frame of the time-coded clip an image shows, from its grey level.
int frameIndexOf(const QImage &image) {
    const QRgb pixel = image.pixel(image.width() / 2, image.height() / 2);
    const double luma = qGreen(pixel) * 219.0 / 255.0 + 16.0;  // back to limited-range luma
    return static_cast<int>(std::lround((luma - 40.0) / 5.0));
}

// Mean colour of a quarter of the image (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right).
QColor quadrant(const QImage &image, int which) {
    const int w = image.width() / 2;
    const int h = image.height() / 2;
    const int x0 = (which % 2) * w;
    const int y0 = (which / 2) * h;
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0 + h / 4; y < y0 + 3 * h / 4; ++y) {
        for (int x = x0 + w / 4; x < x0 + 3 * w / 4; ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    }
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool near(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

}  // namespace

class TestVideoFrameGrabber : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

    VideoFrameGrabber openOrFail(const QString &name) {
        auto grabber = VideoFrameGrabber::open(path(name));
        if (!grabber) qFatal("open %s: %s", qPrintable(name), qPrintable(grabber.error().logText()));
        return grabber.take();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(FfmpegFixtures::available(), "ffmpeg and ffprobe are needed (scripts/install-deps.sh)");
        QVERIFY(FfmpegFixtures::makeVideo(path("timecode.mp4"),
                                          "color=c=black:size=64x48:rate=10,geq=lum='40+5*N':cb=128:cr=128",
                                          kFrames / kFps, {"-g", "25", "-bf", "3", "-qp", "0"}));
        // Red top-left quarter on blue: shows which way a frame was turned.
        QVERIFY(FfmpegFixtures::makeVideo(
            path("quadrant.mp4"), "color=c=blue:size=320x240:rate=30,drawbox=x=0:y=0:w=160:h=120:color=red:t=fill", 1));
        for (int degrees : {90, 180, 270}) {
            QVERIFY(FfmpegFixtures::tagRotation(path("quadrant.mp4"), path(QString("quadrant-%1.mp4").arg(degrees)),
                                                degrees));
        }
        QVERIFY(FfmpegFixtures::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"},
                                       path("audio-only.mp4")));
        // Index first, then cut in the middle of the frames: opens, but
        // later frames are gone.
        QVERIFY(FfmpegFixtures::makeVideo(path("faststart.mp4"), "testsrc2=size=320x240:rate=30", 3,
                                          {"-movflags", "+faststart"}));
        QVERIFY(FfmpegFixtures::truncatedCopy(path("faststart.mp4"), path("cut.mp4"), 0.5));
        // Random bytes over the middle of the frame data.
        QFile::copy(path("faststart.mp4"), path("garbled.mp4"));
        QFile garbled(path("garbled.mp4"));
        QVERIFY(garbled.open(QIODevice::ReadWrite));
        const qint64 size = garbled.size();
        QByteArray noise(static_cast<int>(size / 3), '\0');
        QRandomGenerator rng(7);
        for (char &c : noise) c = static_cast<char>(rng.bounded(256));
        garbled.seek(size / 3);
        garbled.write(noise);
    }

    // Exact grabs return the frame shown at that moment, in any order of requests.
    void exactFrameAtEachTime_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("frame");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("between frames") << 0.05 << 0;
        QTest::newRow("one second") << 1.0 << 10;
        QTest::newRow("half way to the next frame") << 1.55 << 15;
        QTest::newRow("on the second key frame") << 2.5 << 25;
        QTest::newRow("just before it") << 2.49 << 24;
        QTest::newRow("last frame") << 3.95 << 39;
        QTest::newRow("past the end") << 100.0 << 39;
        QTest::newRow("before the start") << -3.0 << 0;
        QTest::newRow("not a number") << std::nan("") << 0;
    }
    void exactFrameAtEachTime() {
        QFETCH(double, seconds);
        QFETCH(int, frame);
        VideoFrameGrabber grabber = openOrFail("timecode.mp4");
        // A grab far away first, so this one has to seek (backwards too).
        QVERIFY(grabber.frameAt(seconds < 2 ? 3.5 : 0.2));
        const auto got = grabber.frameAt(seconds);
        QVERIFY2(got, qPrintable(got.error().logText()));
        QCOMPARE(frameIndexOf(got->image), frame);
        QVERIFY(std::abs(got->seconds - frame / kFps) < 1e-6);
        QCOMPARE(got->image.size(), QSize(64, 48));
    }

    // With a tolerance any frame in the window will do, and what comes back
    // is the frame its time says.
    void toleranceWindow_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::newRow("a second either way") << 2.0 << 1.0 << 1.0;
        QTest::newRow("key frame within reach") << 2.7 << 0.3 << 0.0;
        QTest::newRow("only later frames") << 1.0 << 0.0 << 0.5;
    }
    void toleranceWindow() {
        QFETCH(double, seconds);
        QFETCH(double, before);
        QFETCH(double, after);
        VideoFrameGrabber grabber = openOrFail("timecode.mp4");
        const auto got = grabber.frameAt(seconds, {QSize(), before, after});
        QVERIFY(got);
        QVERIFY(got->seconds >= seconds - before - 1e-6);
        QVERIFY(got->seconds <= seconds + after + 1e-6);
        QCOMPARE(frameIndexOf(got->image), static_cast<int>(std::lround(got->seconds * kFps)));
    }

    // Turned exactly as ffmpeg's own player turns the track.
    void rotationLikeFfmpeg_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << "quadrant.mp4";
        QTest::newRow("90") << "quadrant-90.mp4";
        QTest::newRow("180") << "quadrant-180.mp4";
        QTest::newRow("270") << "quadrant-270.mp4";
    }
    void rotationLikeFfmpeg() {
        QFETCH(QString, name);
        const QString reference = path(name + ".png");
        QVERIFY(FfmpegFixtures::ffmpeg({"-i", path(name), "-frames:v", "1"}, reference));
        const QImage expected(reference);
        QVERIFY(!expected.isNull());

        VideoFrameGrabber grabber = openOrFail(name);
        QCOMPARE(grabber.info().displaySize, expected.size());
        const auto got = grabber.frameAt(0.5);
        QVERIFY(got);
        QCOMPARE(got->image.size(), expected.size());
        for (int q = 0; q < 4; ++q) {
            QVERIFY2(near(quadrant(got->image, q), quadrant(expected, q)),
                     qPrintable(QString("quarter %1: %2 vs %3")
                                    .arg(q)
                                    .arg(quadrant(got->image, q).name(), quadrant(expected, q).name())));
        }

        // Scaled into a box, in the displayed orientation, never enlarged.
        const auto small = grabber.frameAt(0.5, {QSize(64, 64)});
        QVERIFY(small);
        QCOMPARE(small->image.size(), expected.size().scaled(64, 64, Qt::KeepAspectRatio));
        QCOMPARE(grabber.frameAt(0.5, {QSize(4000, 4000)})->image.size(), expected.size());
    }

    void damagedAndAudioOnlyFiles() {
        const auto audio = VideoFrameGrabber::open(path("audio-only.mp4"));
        QVERIFY(!audio);
        QCOMPARE(audio.error().code, Code::noVideo);

        // Damaged files give a frame or an error, quickly, and never crash.
        for (const QString name : {"cut.mp4", "garbled.mp4"}) {
            auto grabber = VideoFrameGrabber::open(path(name));
            QVERIFY2(grabber, qPrintable(name));
            QElapsedTimer timer;
            timer.start();
            for (double t : {0.0, 1.5, 2.9}) {
                const auto got = grabber->frameAt(t, {QSize(128, 128)});
                if (got) {
                    QVERIFY(!got->image.isNull());
                } else {
                    QCOMPARE(got.error().code, Code::decodeFailed);
                }
            }
            QVERIFY(timer.elapsed() < 5000);
            QVERIFY(grabber->frameAt(0.0));  // the part before the damage is still there
        }
    }

    void deadlineEndsAGrab() {
        MediaReadOptions options;
        auto stop = std::make_shared<std::atomic_bool>(false);
        options.cancel = stop;
        auto grabber = VideoFrameGrabber::open(path("timecode.mp4"), options);
        QVERIFY(grabber);
        stop->store(true);
        const auto got = grabber->frameAt(3.0);
        QVERIFY(!got);
        QCOMPARE(got.error().code, Code::cancelled);
    }

    // Grabbers on worker threads side by side give what one thread gives.
    void independentGrabbersOnWorkers() {
        constexpr int kWorkers = 4;
        std::vector<int> frames(kWorkers * 5, -1);
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                auto grabber = VideoFrameGrabber::open(path("timecode.mp4"));
                if (!grabber) return;
                for (int i = 0; i < 5; ++i) {
                    const auto got = grabber->frameAt((w * 5 + i) * 0.19);
                    if (got) frames[w * 5 + i] = frameIndexOf(got->image);
                }
            });
        }
        for (auto &t : workers) t.join();
        for (int i = 0; i < kWorkers * 5; ++i) {
            QCOMPARE(frames[i], static_cast<int>(std::floor(i * 0.19 * kFps + 1e-9)));
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoFrameGrabber)
#include "tst_videoframegrabber.moc"
