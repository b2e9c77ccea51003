#include "recording/session/SessionFakes.h"

#include "core/AppEvents.h"
#include "recording/engine/MicLevelMonitor.h"
#include "recording/panel/MicMeter.h"
#include "recording/panel/RecorderControlPanel.h"
#include "recording/panel/RecorderPanelButtons.h"
#include "recording/session/SystemRecordingDevices.h"
#include "testing/MediaProbe.h"

#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>

// One real take set up and started from the panel: the meter follows the
// test sound server's sine source, the start button starts the engine on
// the Xvfb screen, and the take lands in the vault with its sound.
class TestRecorderPanelX11 : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void takeFromThePanelRecords() {
        QTemporaryDir dir;
        SettingsModel settings{dir.filePath("q.conf"), nullptr, dir.filePath("autostart")};
        settings.setRecordingPath(dir.path());
        settings.setRecordingCountdown(0);
        settings.setAutoDND(false);
        settings.setPostRecordingAction(PostRecordingAction::saveLocally);
        FakeNotifier notifier;
        RecordingTakeEngine engine;
        SystemRecordingDevices devices;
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
        QTRY_VERIFY_WITH_TIMEOUT(meter->shownLevel() > 0.2f, 2000);
        QVERIFY(MicMeter::bars(meter->shownLevel(), meter->isActive(), 5).front().lit);

        QTest::mouseClick(panel->findChild<StartButton *>("startButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.isRecording(), 10000);
        QVERIFY(!window.isVisible());  // the recorder closed the panel at the start
        QCOMPARE(notifier.notices.last().body, QStringLiteral("Screen · 1080p · 30 fps · Mic on"));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.recordingTime() >= 2, 10000);
        recorder.stopRecording();
        QTRY_COMPARE_WITH_TIMEOUT(library.records.size(), 1, 20000);
        const QJsonObject probed = MediaProbe::probe(library.records.first().filePath);
        QCOMPARE(MediaProbe::streamCount(probed, "video"), 1);
        QCOMPARE(MediaProbe::streamCount(probed, "audio"), 1);
        QVERIFY(library.records.first().duration >= 2);
    }
};

QTEST_MAIN(TestRecorderPanelX11)
#include "tst_recorder_panel_x11.moc"
