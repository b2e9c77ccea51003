/*
 * Runs the permission probes against a live X display and sound server instead of fakes.
 * SystemPermissionProbe picks which display probe to ask from an Environment, and by filling that
 * in by hand one process can pose as a Wayland session, an X11 session, or a machine whose
 * display, sound server and device folder do not exist. Each test builds its own probes, so none
 * relies on another having run first.
 */
#include "core/SystemPermissionProbe.h"
#include "platform/x11/X11DisplayAccessProbe.h"

#include <QTest>

// The session's real checks, on the test session's Xvfb and sound server.
class TestPermissionsSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void x11SessionGrantsScreenInputAndMicrophone() {
        SystemPermissionProbe probe(std::make_shared<X11DisplayAccessProbe>());
        // The camera is not in this list: its only check here is the refusal with a device folder
        // that does not exist.
        for (const Permission p : {Permission::screenRecording, Permission::accessibility, Permission::microphone,
                                   Permission::appManagement}) {
            const auto outcome = probe.check(p);
            QVERIFY2(outcome.granted, qPrintable(permissionRawValue(p) + ": " + outcome.cause));
        }
    }

    void screenCheckKeepsItsConnectionAndFollowsTheDisplay() {
        // Asked at every capture over one kept connection: it answers again
        // and again, a display that is not there is not read through it, and
        // the session's display answers again afterwards.
        X11DisplayAccessProbe probe;
        for (int i = 0; i < 3; ++i) QVERIFY(probe.screenReadable({}).granted);
        // A display named in the call must be tried itself; answering from the kept connection
        // would wrongly grant ":4242".
        const DisplayAccessProbe::Result missing = probe.screenReadable(":4242");
        QVERIFY(!missing.granted);
        QVERIFY(!missing.cause.isEmpty());
        // Catches a failed lookup that spoils the kept connection for later calls.
        QVERIFY(probe.screenReadable({}).granted);
    }

    void waylandSessionGrantsNoScreen_data() {
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<bool>("wayland");
        QTest::newRow("wayland session") << QByteArray("wayland") << QByteArray() << true;
        // The socket name decides only when the session type is empty; in the next row the type
        // "x11" outweighs "wayland-1".
        QTest::newRow("unknown type, wayland socket") << QByteArray() << QByteArray("wayland-0") << true;
        QTest::newRow("x11 session with a nested compositor") << QByteArray("x11") << QByteArray("wayland-1") << false;
        QTest::newRow("x11") << QByteArray("x11") << QByteArray() << false;
    }
    void waylandSessionGrantsNoScreen() {
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(bool, wayland);
        SystemPermissionProbe::Environment environment;
        environment.sessionType = sessionType;
        environment.waylandDisplay = waylandDisplay;
        QCOMPARE(SystemPermissionProbe::isWaylandSession(environment), wayland);
        // No Wayland probe is passed, so a Wayland session has nobody to ask and must refuse, even
        // though the X server here would grant both permissions.
        SystemPermissionProbe probe(std::make_shared<X11DisplayAccessProbe>(), environment);
        QCOMPARE(probe.check(Permission::screenRecording).granted, !wayland);
        QCOMPARE(probe.check(Permission::accessibility).granted, !wayland);
    }

    void waylandSessionAsksItsOwnProbe() {
        // The portal's answer stands in a Wayland session, the X server's in an X11 one.
        class PortalLike : public DisplayAccessProbe {
        public:
            // The two answers differ on purpose: the X11 probe grants input on this display, so
            // the cause "no input" can only have come from this class.
            Result screenReadable(const QByteArray &) override { return {true, {}}; }
            Result inputInjection(const QByteArray &) override { return {false, QStringLiteral("no input")}; }
        };
        SystemPermissionProbe::Environment wayland;
        wayland.sessionType = "wayland";
        SystemPermissionProbe inWayland(std::make_shared<X11DisplayAccessProbe>(), wayland,
                                        std::make_shared<PortalLike>());
        QVERIFY(inWayland.check(Permission::screenRecording).granted);
        QCOMPARE(inWayland.check(Permission::accessibility).cause, QStringLiteral("no input"));

        SystemPermissionProbe::Environment x11;
        x11.sessionType = "x11";
        SystemPermissionProbe inX11(std::make_shared<X11DisplayAccessProbe>(), x11, std::make_shared<PortalLike>());
        // PortalLike refuses input, so a grant proves that the X11 probe was asked although a
        // Wayland probe was supplied.
        QVERIFY(inX11.check(Permission::accessibility).granted);
    }

    void missingDevicesAndServersAreNotGranted() {
        SystemPermissionProbe::Environment environment;
        environment.display = ":4242";
        environment.pulseServer = "unix:/nonexistent/quibra-test";
        environment.deviceDir = "/nonexistent";
        SystemPermissionProbe probe(std::make_shared<X11DisplayAccessProbe>(), environment);
        for (const Permission p :
             {Permission::screenRecording, Permission::accessibility, Permission::microphone, Permission::camera}) {
            const auto outcome = probe.check(p);
            QVERIFY2(!outcome.granted, qPrintable(permissionRawValue(p)));
            // PermissionsManager logs the cause beside a missing grant, so a refusal has to bring
            // one.
            QVERIFY(!outcome.cause.isEmpty());
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestPermissionsSystem)
#include "tst_permissions_system.moc"
