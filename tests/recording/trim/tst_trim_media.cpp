#include "recording/trim/MediaTrimPlayer.h"
#include "recording/trim/TrimController.h"
#include "recording/trim/TrimMediaServices.h"
#include "testing/FfmpegFixtures.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// The frame number burnt into the picture as three grey digit blocks.
int frameNumber(const QImage &image) {
    const QImage scaled = image.scaled(160, 96);
    auto digit = [&](int x) {
        const int grey = qGray(scaled.pixel(x, 48));
        const int luma = grey * 219 / 255 + 16;  // back to the stored range
        return luma / 24;
    };
    return digit(26) + 10 * digit(80) + 100 * digit(133);
}

// Everything the process writes on stderr while it is alive.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), 2);
    }
    ~StderrCapture() { release(); }
    QByteArray release() {
        if (m_saved < 0) return m_text;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
        std::rewind(m_file);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0) m_text.append(buffer, qsizetype(n));
        std::fclose(m_file);
        return m_text;
    }

private:
    int m_saved = -1;
    std::FILE *m_file = nullptr;
    QByteArray m_text;
};

}  // namespace

// The real media services on a generated file: the duration and the twelve
// thumbnails arrive off the main thread, and a paused seek shows exactly the
// frame on screen at that time.
class TestTrimMedia : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(FfmpegFixtures::available());
        m_path = m_dir.filePath("counter.mp4");
        QVERIFY(FfmpegFixtures::ffmpeg(
            {"-f", "lavfi", "-i",
             "nullsrc=s=160x96:r=30,geq=lum='24*if(lt(X,53),mod(N,10),if(lt(X,106),mod(floor(N/10),10),floor(N/"
             "100)))+12':cb=128:cr=128",
             "-t", "10", "-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "30", "-pix_fmt", "yuv420p"},
            m_path));
    }

    // Opening a take in the player (as after every recording) probes the
    // video hardware; on a machine without any, none of that probe's
    // failures reaches stderr (libvdpau's "Failed to open VDPAU backend"
    // included: FFmpeg asks it for a device on the X display). First, so
    // this process has not probed yet.
    void hardwareProbeStaysOffStderr() {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "the VDPAU probe needs the test session's X display");
        StderrCapture capture;
        {
            TrimController c(m_path, 3, TrimMediaServices::make(m_path, {}));
            QTRY_COMPARE(c.duration(), 10.0);
            c.togglePlay();
            QTest::qWait(500);
            c.teardown();
        }
        const QByteArray text = capture.release();
        for (const char *probe : {"AVHWDeviceContext", "libva", "HW context", "libcuda", "VDPAU"})
            QVERIFY2(!text.contains(probe), text.constData());
    }

    void loadsDurationAndThumbnails() {
        TrimController c(m_path, 3, TrimMediaServices::make(m_path, {}));
        QTRY_COMPARE(c.duration(), 10.0);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(c.thumbnails().begin(), c.thumbnails().end(),
                                             [](const auto &thumb) { return thumb.has_value(); }),
                                 10000);
        QVERIFY(c.thumbnails()[0]->width() <= 200 && c.thumbnails()[0]->height() <= 130);
        c.teardown();
    }

    void pausedSeekLandsOnTheFrame_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("frame");
        QTest::newRow("between frames") << qint64(2517) << 75;
        QTest::newRow("mid-GOP") << qint64(7990) << 239;
        QTest::newRow("start") << qint64(0) << 0;
    }
    void pausedSeekLandsOnTheFrame() {
        QFETCH(qint64, ms);
        QFETCH(int, frame);
        MediaTrimPlayer player(m_path);
        QSignalSpy frames(&player, &TrimPlayer::frameChanged);
        QVERIFY(frames.wait(10000));  // the first picture
        frames.clear();
        player.seekExact(ms);
        QCOMPARE(player.positionMs(), ms);
        QVERIFY(frames.wait(10000));
        QCOMPARE(frameNumber(frames.last().first().value<QImage>()), frame);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTrimMedia)
#include "tst_trim_media.moc"
