#include "recording/session/SessionFakes.h"
#include "testing/X11RecordingEngine.h"
#include "platform/x11/X11DesktopWindowList.h"

#include "core/AppEvents.h"
#include "recording/engine/MicLevelMonitor.h"
#include "recording/panel/MicMeter.h"
#include "recording/panel/RecorderControlPanel.h"
#include "recording/panel/RecorderPanelButtons.h"
#include "recording/session/SystemRecordingDevices.h"
#include "testing/MediaProbe.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

// A recorder with a fake engine and the test session's real devices.
struct PanelRig {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
    FakeNotifier notifier;
    FakeEngine engine;
    SystemRecordingDevices devices{std::make_unique<X11DesktopWindowList>()};
    FakeOverlays overlays;
    FakePicker picker;
    FakeLibrary library;
    AppEvents events;
    RecorderManager recorder{{settings, notifier, engine, devices, overlays, picker, library}, {}};
};

// One real take set up and started from the panel: the meter follows the
// test sound server's sine source, the start button starts the engine on
// the Xvfb screen, and the take lands in the vault with its sound.
class TestRecorderPanelX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { X11TestSession::installWindowSystem(); }

    void takeFromThePanelRecords() {
        QTemporaryDir dir;
        SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
        settings.setRecordingPath(dir.path());
        settings.setRecordingCountdown(0);
        settings.setAutoDND(false);
        settings.setPostRecordingAction(PostRecordingAction::saveLocally);
        FakeNotifier notifier;
        RecordingTakeEngine engine(X11TestSession::recordingEngine());
        SystemRecordingDevices devices(std::make_unique<X11DesktopWindowList>());
        FakeOverlays overlays;
        FakePicker picker;
        FakeLibrary library;
        AppEvents events;
        RecorderManager::Hooks hooks;
        QWidget window;
        window.setObjectName("recorder");
        hooks.closeRecorderPanel = [&window] { window.close(); };
        RecorderManager recorder({settings, notifier, engine, devices, overlays, picker, library}, std::move(hooks));
        recorder.setRecordingFps(30);
        recorder.refreshDevices();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.selectedDisplay() && !recorder.availableMicrophones().isEmpty(), 10000);

        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new RecorderControlPanel({recorder, settings, notifier, events, {}, {}});
        layout->addWidget(panel);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The sine source from the microphone menu; the meter moves.
        auto *menu = panel->findChild<QComboBox *>("micMenu");
        int sine = -1;
        for (int i = 0; i < menu->count(); ++i) {
            if (menu->itemData(i).toString() == QLatin1String("qsine")) sine = i;
        }
        QVERIFY2(sine >= 0, "the test session's sine source is listed");
        menu->setCurrentIndex(sine);
        Q_EMIT menu->activated(sine);
        QCOMPARE(recorder.selectedMicrophone()->name, QStringLiteral("qsine"));
        auto *meter = panel->findChild<MicMeter *>("micMeter");
        QTRY_VERIFY_WITH_TIMEOUT(panel->micMonitor().level() > 0.2f, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(meter->shownLevel() > 0.2f, 10000);
        QVERIFY(MicMeter::bars(meter->shownLevel(), meter->isActive(), 5).front().lit);

        QTest::mouseClick(panel->findChild<StartButton *>("startButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.isRecording(), 10000);
        QVERIFY(!window.isVisible());  // the recorder closed the panel at the start
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordingTime() >= 2, 10000);
        recorder.stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(library.records.size(), 1, 20000);
        QCOMPARE(notifier.notices.first().title, QStringLiteral("Recording Started"));
        QCOMPARE(notifier.notices.first().body, QStringLiteral("Screen · 1080p · 30 fps · Mic on"));
        const QJsonObject probed = MediaProbe::probe(library.records.first().filePath);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        QVERIFY(library.records.first().duration >= 2);
    }

    // The panel in a window made as the application makes it: switching the
    // scope changes the rows, never where the header and the controls above
    // the rows sit; the window follows the panel's height. The menus show
    // whole texts in their lists and tooltips.
    void keepsItsPlaceAcrossScopes() {
        PanelRig rig;
        RecorderManager &recorder = rig.recorder;
        recorder.refreshDevices();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.selectedDisplay() && !recorder.availableMicrophones().isEmpty(), 10000);
        recorder.setSelectedArea(QRect(100, 100, 640, 480), *recorder.selectedDisplay());

        QWidget window;
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new RecorderControlPanel({recorder, rig.settings, rig.notifier, rig.events, {}, {}});
        layout->addWidget(panel);
        window.setGeometry(QRect(QPoint(600, 40), panel->sizeHint()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *gear = panel->findChild<QWidget *>("settingsButton");
        auto *scope = panel->findChild<QWidget *>("scopeSelector");
        const QPoint gearAt = gear->mapToGlobal(QPoint());
        const QPoint scopeAt = scope->mapToGlobal(QPoint());
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        const QList<std::pair<RecordingScope, QString>> scopes = {{RecordingScope::area, "area"},
                                                                  {RecordingScope::window, "window"},
                                                                  {RecordingScope::screen, "screen"},
                                                                  {RecordingScope::area, "area-again"}};
        for (const auto &[next, name] : scopes) {
            recorder.setRecordingScope(next);
            QTRY_COMPARE(window.height(), panel->sizeHint().height());
            QCoreApplication::processEvents();
            QCOMPARE(panel->geometry().top(), 0);
            QCOMPARE(gear->mapToGlobal(QPoint()), gearAt);
            QCOMPARE(scope->mapToGlobal(QPoint()), scopeAt);
            window.grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/recorder-panel-%1.png").arg(name));
        }

        // Whole texts: the list is as wide as its longest entry; the button
        // and each entry carry the full text as a tooltip.
        for (const char *name : {"displayMenu", "micMenu"}) {
            auto *menu = panel->findChild<QComboBox *>(name);
            QVERIFY(menu && menu->count() > 0);
            int widest = 0;
            for (int i = 0; i < menu->count(); ++i) {
                widest = std::max(widest, menu->view()->fontMetrics().horizontalAdvance(menu->itemText(i)));
                QCOMPARE(menu->itemData(i, Qt::ToolTipRole).toString(), menu->itemText(i));
            }
            QVERIFY2(menu->view()->minimumWidth() >= widest, name);
            QCOMPARE(menu->toolTip(), menu->currentText());
            menu->showPopup();
            QVERIFY(QTest::qWaitForWindowExposed(menu->view()->window()));
            QVERIFY(menu->view()->width() >= widest);
            menu->view()->window()->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/recorder-panel-%1.png").arg(name));
            menu->hidePopup();
        }
    }

    // Esc pressed as a user presses it (a real key through the X server)
    // closes the innermost pop-up only; the next one closes the panel.
    void escapeClosesTheInnermostPopupOnly() {
        PanelRig rig;
        RecorderManager &recorder = rig.recorder;
        recorder.refreshDevices();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.selectedDisplay() && !recorder.availableMicrophones().isEmpty(), 10000);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new RecorderControlPanel({recorder, rig.settings, rig.notifier, rig.events, {}, {}});
        layout->addWidget(panel);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        recorder.setRecorderOpen(true);
        const auto pressEscape = [] {
            QProcess xdotool;
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
            QVERIFY(xdotool.waitForFinished(10000) && xdotool.exitCode() == 0);
        };
        for (const char *name : {"displayMenu", "micMenu"}) {
            auto *menu = panel->findChild<QComboBox *>(name);
            menu->showPopup();
            QVERIFY(QTest::qWaitForWindowExposed(menu->view()->window()));
            pressEscape();
            QTRY_VERIFY(!menu->view()->window()->isVisible());
            // The key has been handled; anything it set off has run by now.
            QCoreApplication::processEvents();
            QVERIFY2(recorder.isRecorderOpen(), name);
        }
        QVERIFY(QTest::qWaitForWindowActive(&window));
        pressEscape();
        QTRY_VERIFY(!recorder.isRecorderOpen());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecorderPanelX11)
#include "tst_recorder_panel_x11.moc"
