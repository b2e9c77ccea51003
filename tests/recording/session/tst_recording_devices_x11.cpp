/*
 * Checks what SystemRecordingDevices reports against a live desktop session. Each test builds its
 * own instance around an X11DesktopWindowList and shares no state with the others, so they can run
 * in any order. The window test opens a real widget, finds it in the reported list, passes that
 * list through RecordingTargets::offeredWindows, then hides the widget and polls again.
 */
#include "recording/session/RecordingTargets.h"
#include "platform/x11/X11DesktopWindowList.h"
#include "recording/session/SystemRecordingDevices.h"

#include <QTest>
#include <QWidget>

#include <unistd.h>

// The session's real devices: the Xvfb monitor, windows managed by openbox
// and the test sound server's sources.
class TestRecordingDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void displays() {
        SystemRecordingDevices devices(std::make_unique<X11DesktopWindowList>());
        const MonitorList monitors = devices.displays();
        QCOMPARE(monitors.size(), 1);
        QCOMPARE(monitors.first().geometry, QRect(0, 0, 1920, 1080));
        QVERIFY(monitors.first().primary);
    }

    void windowsOfTheWindowManager() {
        QWidget window;
        window.setWindowTitle(QStringLiteral("Budget — Session Test"));
        window.setGeometry(200, 150, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SystemRecordingDevices devices(std::make_unique<X11DesktopWindowList>());
        std::optional<ClientWindow> found;
        // The lambda is called inside the macro's expression, so every poll asks for a fresh
        // window list until the title turns up. The match stays in found for the checks below.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const ClientWindow &w : devices.windows()) {
                    if (w.title == QStringLiteral("Budget — Session Test")) found = w;
                }
                return found.has_value();
            }(),
            5000);
        QCOMPARE(found->pid, qint64(::getpid()));
        QVERIFY(found->onScreen);
        // setGeometry sizes a widget without its title bar and borders, so the reported frame must
        // leave them out too.
        QCOMPARE(found->frame.size(), QSize(400, 300));
        QVERIFY(!found->appName.isEmpty());
        // Our own windows are never offered for a window take.
        const QList<ClientWindow> offered = RecordingTargets::offeredWindows(devices.windows(), ::getpid());
        QVERIFY(std::none_of(offered.begin(), offered.end(), [&](const ClientWindow &w) { return w.id == found->id; }));
        // Hidden windows are not on screen.
        window.hide();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const ClientWindow &w : devices.windows()) {
                    if (w.id == found->id) return !w.onScreen;
                }
                // A window gone from the list altogether counts as hidden too.
                return true;
            }(),
            5000);
    }

    void microphonesLeaveMonitorsOut() {
        SystemRecordingDevices devices(std::make_unique<X11DesktopWindowList>());
        const QList<PulseSourceList::Source> sources = devices.microphones();
        QStringList names;
        for (const auto &s : sources) names << s.name;
        // Requiring this source first keeps the monitor check below from passing on an empty list.
        QVERIFY2(names.contains(QStringLiteral("qsine")), qPrintable(names.join(',')));
        QVERIFY(!names.join(',').contains(QStringLiteral(".monitor")));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestRecordingDevices)
#include "tst_recording_devices_x11.moc"
