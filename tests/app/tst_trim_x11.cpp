#include "ShellFakes.h"
#include "testing/X11TestSession.h"
#include "testing/StubWindowContents.h"
#include "app/TrimWindowContent.h"
#include "app/WindowCoordinator.h"
#include "capture/vault/VaultTestSupport.h"
#include "core/AppEvents.h"
#include "platform/MultimediaModule.h"
#include "recording/trim/TrimView.h"
#include "testing/FfmpegFixtures.h"
#include "testing/MainThreadPing.h"
#include "testing/MediaProbe.h"
#include "testing/ProcessMemory.h"
#include "testing/Sanitizers.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <algorithm>

namespace {

// The longest the main thread may answer late while the trim window works:
// far above a healthy second, far below a freeze. Under the address
// sanitizer its allocator alone stalls a busy machine's main thread for
// hundreds of milliseconds; the thread sanitizer slows every access of
// every thread several times over.
constexpr qint64 kMainThreadBoundMs = kThreadSanitizer ? 8000 : kAddressSanitizer ? 3000 : 1000;

// Finishes a take the way the recorder does: a committed trim becomes a
// video record of the vault.
class TakeRecorder : public RecorderState {
public:
    explicit TakeRecorder(CaptureHistoryManager &vault) : m_vault(vault) {}
    void commitTrim(const QString &finalURL, int duration) override {
        CaptureHistoryRecord record;
        record.id = QUuid::createUuid();
        record.kind = CaptureHistoryKind::video;
        record.title = QFileInfo(finalURL).fileName();
        record.filePath = finalURL;
        record.createdAt = QDateTime::currentDateTime();
        record.duration = duration;
        record.resolution = pendingRecording()->resolution;
        record.fps = pendingRecording()->fps;
        RecorderState::commitTrim(finalURL, duration);
        m_vault.insert(record);
    }

private:
    CaptureHistoryManager &m_vault;
};

class TrimContents : public StubWindowContents {
public:
    RecorderState *recorder = nullptr;
    RecordingNotifier notifier;
    QWidget *trimContent(const PendingRecording &recording) override {
        return trimWindowContent(recording, *recorder, &notifier, AppEvents::shared());
    }
};

// The shell around a trim window: a vault that takes the committed take, and
// the window coordinator that opens the window on it.
// Tests name its parts by plain references (not a structured binding), as
// their lambdas capture them and not every compiler takes those.
struct TrimShell {
    VaultFixture fixture;
    CaptureHistoryManager &vault = fixture.open();
    TakeRecorder recorder{vault};
    FakePermissions permissions;
    TrimContents contents;
    WindowCoordinator windows{recorder, permissions, contents};
    TrimShell() { contents.recorder = &recorder; }
    // Opens the trim window on `take` (`seconds` long) and waits until it
    // knows the duration and shows a frame; null when it doesn't.
    TrimView *open(const QString &take, int seconds);
};

// Whether this process has `library` mapped.
bool mapped(const QByteArray &library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// Writes a take of `seconds` at `size` (30 fps test picture and a tone, H.264
// and AAC) to `path`; `videoOptions` tune the encoder.
bool writeTake(const QString &path, const QString &size, int seconds, const QStringList &videoOptions) {
    QStringList args{"-f",      "lavfi",
                     "-i",      "testsrc2=size=" + size + ":rate=30",
                     "-f",      "lavfi",
                     "-i",      "sine=frequency=440",
                     "-t",      QString::number(seconds),
                     "-c:v",    "libx264",
                     "-preset", "ultrafast"};
    args << videoOptions << QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac"};
    return FfmpegFixtures::ffmpeg(args, path);
}

TrimView *TrimShell::open(const QString &take, int seconds) {
    recorder.setPendingRecording(PendingRecording{take, "1080p", 30, seconds});
    recorder.setTrimOpen(true);
    windows.showTrimWindow();
    if (!windows.trimWindow() || !QTest::qWaitForWindowExposed(windows.trimWindow())) return nullptr;
    auto *view = windows.trimWindow()->findChild<TrimView *>();
    if (!view) return nullptr;
    const auto ready = [&] {
        return view->controller().duration() > seconds - 0.1 && !view->controller().currentFrame().isNull();
    };
    return QTest::qWaitFor(ready, 10000) ? view : nullptr;
}

}  // namespace

// A take trimmed end to end on a real display: the window opens on the
// pending take, keys set the range, Return exports for real, and the vault
// gets the shorter video.
class TestTrimX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void trimmedTakeLandsInTheVault() {
        QVERIFY(FfmpegFixtures::available());
        TrimShell shell;
        auto &fixture = shell.fixture;
        auto &vault = shell.vault;
        auto &recorder = shell.recorder;
        auto &windows = shell.windows;
        const QString take = fixture.saveDir() + "/snip-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mp4";
        QVERIFY(writeTake(take, QStringLiteral("640x360"), 10, {"-bf", "0", "-g", "30"}));

        QObject::connect(&recorder, &RecorderState::isTrimOpenChanged, &windows,
                         [&] { recorder.isTrimOpen() ? windows.showTrimWindow() : windows.closeTrimWindow(); });
        QSignalSpy replaced(&AppEvents::shared(), &AppEvents::videoFileReplaced);

        recorder.setPendingRecording(PendingRecording{take, "1080p", 30, 10});
        recorder.setTrimOpen(true);
        QVERIFY(windows.trimWindow());
        QVERIFY(QTest::qWaitForWindowActive(windows.trimWindow()));
        auto *view = windows.trimWindow()->findChild<TrimView *>();
        QVERIFY(view);
        QTRY_VERIFY(view->controller().duration() > 9.9);
        QTRY_VERIFY_WITH_TIMEOUT(view->controller().thumbnails()[11].has_value(), 10000);
        QTRY_VERIFY(!view->controller().currentFrame().isNull());

        // 20 % in, 50 % out: 3 s of 10.
        for (int i = 0; i < 4; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_I, Qt::NoModifier);
        QCOMPARE(view->controller().startFrac(), 0.2);
        for (int i = 0; i < 6; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view, Qt::Key_O, Qt::NoModifier);
        QCOMPARE(view->controller().endFrac(), 0.5);
        QTRY_COMPARE(view->findChild<QAbstractButton *>("save")->width(),
                     view->findChild<QAbstractButton *>("save")->sizeHint().width());
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        windows.trimWindow()->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/trim-window-x11.png"));

        // From Save until the take is in the vault, the main thread answers
        // every 100 ms (bounded far above that, for a loaded machine).
        MainThreadPing ping(100);
        ping.watchStalls();
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(view->controller().isExporting());
        QVERIFY(!windows.trimWindow()->close());  // refused during the export
        QTRY_VERIFY_WITH_TIMEOUT(!windows.trimWindow(), 30000);
        fixture.settle();
        QTRY_COMPARE(vault.records().size(), size_t(1));
        QVERIFY(ping.settle());
        qInfo().noquote() << "longest main-thread lateness from Save:" << ping.longestLatenessMs() << "ms";
        QVERIFY2(ping.longestLatenessMs() < kMainThreadBoundMs, qPrintable(ping.stalls()));

        const auto records = vault.records();
        QCOMPARE(records.size(), size_t(1));
        QCOMPARE(records.front().filePath, take);
        QCOMPARE(records.front().duration, std::optional<int64_t>(3));
        QCOMPARE(replaced.size(), 1);
        const double seconds = MediaProbe::probe(take)["format"].toObject()["duration"].toString().toDouble();
        QVERIFY2(std::abs(seconds - 3.0) < 0.05, qPrintable(QString::number(seconds)));
        QCOMPARE(QDir(fixture.saveDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(take).fileName()});
        QVERIFY(!recorder.pendingRecording());
    }

    // A 1080p take played and scrubbed in the open window: the main thread
    // answers every 100 ms (bounded far above that, for a loaded machine). The frames become pictures on a worker, and
    // a paused scrub moves only the frame grabber. As in the app, the media libraries were loaded on a worker when the
    // recording started.
    void playingAndScrubbingKeepTheWindowAnswering() {
        QVERIFY(FfmpegFixtures::available());
        TrimShell shell;
        const QString take = shell.fixture.saveDir() + "/scrubbed-take.mp4";
        QVERIFY(writeTake(take, QStringLiteral("1920x1080"), 6, {}));
        MultimediaModule::warmUpInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(mapped("libffmpegmediaplugin.so") && mapped("quibra_multimedia.so"), 30000);

        TrimView *view = shell.open(take, 6);
        QVERIFY(view);

        MainThreadPing ping(100);
        ping.watchStalls();
        int framesShown = 0;
        QObject::connect(&view->controller(), &TrimController::frameChanged, [&] { ++framesShown; });
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_VERIFY(view->controller().isPlaying());
        // Two seconds of the take played.
        QTRY_VERIFY_WITH_TIMEOUT(view->controller().playFrac() > 0.3, 30000);
        // The pictures come from a worker: on a slow machine the sound's
        // clock may run ahead of the first one.
        QTRY_VERIFY_WITH_TIMEOUT(framesShown > 0, 30000);
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_VERIFY(!view->controller().isPlaying());
        for (int i = 0; i < 16; ++i) {
            QTest::keyClick(view, i < 8 ? Qt::Key_Right : Qt::Key_Left);
            QCoreApplication::processEvents();
        }
        QVERIFY(ping.settle());
        qInfo().noquote() << "longest main-thread lateness playing and scrubbing:" << ping.longestLatenessMs() << "ms";
        QVERIFY2(ping.longestLatenessMs() < kMainThreadBoundMs, qPrintable(ping.stalls()));
        shell.windows.trimWindow()->close();
        QTRY_VERIFY(!shell.windows.trimWindow());
    }

    // The window closed while its thumbnails still load (a take with key
    // frames far apart: each thumbnail decodes many frames) goes at once:
    // the loading job is not waited for.
    void closingWhileThumbnailsLoadDoesNotWait() {
        QVERIFY(FfmpegFixtures::available());
        TrimShell shell;
        const QString take = shell.fixture.saveDir() + "/sparse-keys.mp4";
        QVERIFY(writeTake(take, QStringLiteral("1920x1080"), 40, {"-g", "1200"}));

        TrimView *view = shell.open(take, 40);
        QVERIFY(view);
        const auto &thumbnails = view->controller().thumbnails();
        const auto loaded = std::count_if(thumbnails.begin(), thumbnails.end(), [](const auto &t) { return bool(t); });
        if (loaded == int(thumbnails.size())) QSKIP("every thumbnail was there before the window could close");

        MainThreadPing ping(100);
        ping.watchStalls();
        QPointer<ShellWindow> window = shell.windows.trimWindow();
        QElapsedTimer closing;
        closing.start();
        window->close();
        QTRY_VERIFY(!window);
        const qint64 closeMs = closing.elapsed();
        QVERIFY(ping.settle());
        qInfo().noquote() << "trim window closed with" << loaded << "of 12 thumbnails:" << closeMs
                          << "ms; longest main-thread lateness" << ping.longestLatenessMs() << "ms";
        QVERIFY2(ping.longestLatenessMs() < kMainThreadBoundMs, qPrintable(ping.stalls()));
    }

    // A minute of 1080p played and scrubbed while the main thread is kept
    // busy (a loaded machine: it takes each frame late): the window's memory,
    // what the process holds above what it held before the window opened,
    // stays under 300 MiB, read every 100 ms throughout.
    void longTakePlaysAndScrubsInBoundedMemory() {
        if (!ProcessMemory::kFiguresHold) QSKIP("resident figures say nothing under the address sanitizer");
        QVERIFY(FfmpegFixtures::available());
        TrimShell shell;
        const QString take = shell.fixture.saveDir() + "/long-take.mp4";
        QVERIFY(writeTake(take, QStringLiteral("1920x1080"), 60, {"-crf", "35", "-g", "60"}));

        const double before = ProcessMemory::residentMiB();
        double peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, ProcessMemory::residentMiB()); });
        sampler.start(100);
        // The main thread busy for 80 ms of every 100.
        QTimer load;
        QObject::connect(&load, &QTimer::timeout, [] { QThread::msleep(80); });

        TrimView *view = shell.open(take, 60);
        QVERIFY(view);

        load.start(100);
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_VERIFY(view->controller().isPlaying());
        const double start = view->controller().playFrac();
        // Eight seconds of the take played under load.
        QTRY_VERIFY_WITH_TIMEOUT(view->controller().playFrac() > start + 8.0 / 60, 90000);
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_VERIFY(!view->controller().isPlaying());
        // Scrubbed to and fro, a second at a time, then played again.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(view, i < 20 ? Qt::Key_Right : Qt::Key_Left);
            QCoreApplication::processEvents();
        }
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_VERIFY(view->controller().isPlaying());
        const double again = view->controller().playFrac();
        QTRY_VERIFY_WITH_TIMEOUT(view->controller().playFrac() > again + 4.0 / 60, 90000);
        load.stop();
        sampler.stop();
        peak = std::max(peak, ProcessMemory::residentMiB());
        qInfo("trim window of a 60 s 1080p take: %.0f MiB before, peak %.0f MiB (+%.0f)", before, peak, peak - before);
        QVERIFY2(peak - before < 300, qPrintable(QStringLiteral("+%1 MiB").arg(peak - before)));
        shell.recorder.setTrimOpen(false);
        shell.windows.closeTrimWindow();
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTrimX11)
#include "tst_trim_x11.moc"
