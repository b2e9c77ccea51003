// The upload card on a real X server while a video goes to the fake web
// service slowly: the card stays mapped for the whole transfer (an old timer
// took it away after twelve seconds), and a desktop notice popping up in its
// corner never stays over it.
#include "ShellFakes.h"
#include "app/FloatingCards.h"
#include "app/UploadCenterProgressSource.h"
#include "capture/DelayedTaskScheduler.h"
#include "cloud/DirectVideoUpload.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "cloud/VideoUploadTestSupport.h"
#include "core/ServiceConfig.h"
#include "core/SettingsModel.h"
#include "testing/RecordingNotifier.h"
#include "testing/StubWindowContents.h"
#include "testing/X11TestSession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

// The window's map state as the X server has it ("IsViewable" when shown).
QString mapState(WId window) {
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    process.waitForFinished(5000);
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.trimmed().startsWith(QStringLiteral("Map State:"))) return line.section(QLatin1Char(':'), 1).trimmed();
    return {};
}

// Top-level windows, bottom to top, as the window manager stacks them.
QList<WId> stacking() {
    QProcess process;
    process.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    process.waitForFinished(5000);
    QList<WId> out;
    const QString text = QString::fromUtf8(process.readAllStandardOutput()).section(QLatin1Char('#'), 1);
    for (const QString &id : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << id.trimmed().toULongLong(nullptr, 16);
    return out;
}

}  // namespace

class TestUploadCardX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        X11TestSession::installWindowSystem();
        QVERIFY2(FakeService().available(), "needs the fake web service: run the tests inside scripts/test-session");
    }

    void cardStaysForTheWholeTransfer() {
        VideoUploadFixture f;
        QTemporaryDir dir;
        SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
        TimerTaskScheduler scheduler;
        UploadCenter center(scheduler);
        UploadCenterProgressSource source(center);
        FakeQuickAccess quickAccess;
        StubWindowContents contents;
        FloatingCards cards(settings, source, quickAccess, contents);
        connect(&source, &UploadProgressSource::uploadsChanged, &cards, &FloatingCards::syncUploadProgressWindow);
        connect(&source, &UploadProgressSource::hiddenChanged, &cards, &FloatingCards::syncUploadProgressWindow);

        ServiceConfig config(f.service.url, f.service.secret);
        VideoProcessingMonitor monitor(VideoProcessingMonitor::Services{config, [&] { return f.scope; }});
        RecordingNotifier notifier;
        QSettings store(dir.filePath("store.conf"), QSettings::IniFormat);
        VideoUploadManager manager(VideoUploadManager::Services{config, store, center, notifier, monitor});
        manager.directUpload().setChunkSize(1 * MiB);
        // Each chunk is slowed at the host, and the first and the last are
        // held until the test lets them go: the transfer runs well past the
        // twelve seconds after which the card used to go, and the notice
        // lands while it certainly runs, however busy the machine is.
        const int chunks = 16;
        QVERIFY(f.armHost("PATCH", {{"acceptBytes", MiB}, {"hold", "first"}}, 1));
        QVERIFY(f.armHost("PATCH", {{"acceptBytes", MiB}, {"stallMs", 1000}}, chunks - 2));
        QVERIFY(f.armHost("PATCH", {{"acceptBytes", MiB}, {"hold", "last"}}, 1));
        const QString path = f.makeFile("slow.mp4", chunks * MiB);
        manager.upload(path, f.scope, "1080p", 30, 20);
        QTRY_VERIFY_WITH_TIMEOUT(cards.uploadWindow() && cards.uploadWindow()->isVisible(), 20000);
        // Mapped once the window manager took it (a moment after show()).
        QTRY_COMPARE_WITH_TIMEOUT(mapState(cards.uploadWindow()->winId()), QStringLiteral("IsViewable"), 20000);

        QElapsedTimer running;
        running.start();
        auto checkMapped = [&] {
            QVERIFY2(cards.uploadWindow() && cards.uploadWindow()->isVisible(),
                     qPrintable(QStringLiteral("gone after %1 ms").arg(running.elapsed())));
            QCOMPARE(mapState(cards.uploadWindow()->winId()), QStringLiteral("IsViewable"));
        };

        // A notice popup in the same corner, stacked above the card as a
        // notification daemon does; the shell raises the card again when
        // the desktop took a notice.
        QTRY_VERIFY_WITH_TIMEOUT(f.service.held(f.scope, "first") == 1, 60000);
        {
            QWidget popup(nullptr,
                          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
            popup.setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
            popup.setAttribute(Qt::WA_ShowWithoutActivating);
            popup.setGeometry(cards.uploadWindow()->frameGeometry().adjusted(-20, -20, 20, 20));
            popup.show();
            QVERIFY(QTest::qWaitForWindowExposed(&popup));
            QTRY_VERIFY_WITH_TIMEOUT(
                stacking().indexOf(popup.winId()) > stacking().indexOf(cards.uploadWindow()->winId()), 20000);
            cards.raiseUploadWindow();
            QTRY_VERIFY_WITH_TIMEOUT(
                stacking().indexOf(cards.uploadWindow()->winId()) > stacking().indexOf(popup.winId()), 20000);
        }
        QVERIFY(f.service.release(f.scope, "first"));

        // Mapped all along, and still past the old timer's twelve seconds,
        // when the last chunk is let go.
        bool lastReleased = false;
        while (manager.activeUpload() && running.elapsed() < 300000) {
            checkMapped();
            if (QTest::currentTestFailed()) return;
            if (!lastReleased && running.elapsed() > 13000 && f.service.held(f.scope, "last") == 1)
                lastReleased = f.service.release(f.scope, "last");
            QTest::qWait(1000);
        }
        QVERIFY(lastReleased);
        QVERIFY(!manager.activeUpload());
        // The outcome shows, then the card goes.
        QVERIFY(center.active() && center.active()->phase == ActiveUpload::Phase::succeeded);
        QTRY_VERIFY_WITH_TIMEOUT(!cards.uploadWindow(), 10000);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestUploadCardX11)
#include "tst_upload_card_x11.moc"
