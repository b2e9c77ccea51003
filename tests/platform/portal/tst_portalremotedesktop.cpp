#include "FakeRemoteDesktopPortal.h"
#include "platform/portal/PortalRemoteDesktop.h"
#include "platform/portal/PortalScrollInput.h"

#include <QTest>

namespace {

PortalRemoteDesktop::Options remoteOptions(const FakeRemoteDesktopPortal &fake) {
    PortalRemoteDesktop::Options options;
    options.endpoint.service = fake.service();
    options.timeoutMs = 5000;
    return options;
}

// The X server's side of scrolling input: what reaches it.
struct XServerInput : ScrollInput {
    QList<QRect> shields;
    int escapeGrabs = 0;
    int escapeReleases = 0;
    bool isAvailable() const override { return true; }
    std::optional<QPoint> pointer() override { return QPoint(7, 8); }
    void movePointer(const QPoint &) override { QFAIL("the pointer went through the X server"); }
    void wheel(int) override { QFAIL("the wheel went through the X server"); }
    void showShield(const QRect &root) override { shields.append(root); }
    bool grabEscape() override { return ++escapeGrabs > 0; }
    bool escapePressed() override { return false; }
    void releaseEscape() override { ++escapeReleases; }
    quint32 activeWindow() override { return 5; }
    void activateWindow(quint32) override {}
};

}  // namespace

// The portal's remote desktop as automatic Scroll Snips use it, against a
// stand-in portal that records the calls: what a session asks for, where
// pointer motion and wheel clicks go, the ways a session is refused, and
// the scroll input that opens one session per run.
class TestPortalRemoteDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The pointer alone, one monitor on the same session, a token only
    // where the portal can remember sessions (version 2; earlier portals
    // refuse a session that asks to persist). A Start the user answers late
    // is waited for.
    void sessionAsksForThePointerOnAMonitor_data() {
        QTest::addColumn<uint>("version");
        QTest::addColumn<int>("startDelayMs");
        QTest::newRow("portal 1.16, answered late") << 1u << 2500;
        QTest::newRow("remembering portal") << 2u << 0;
    }
    void sessionAsksForThePointerOnAMonitor() {
        QFETCH(uint, version);
        QFETCH(int, startDelayMs);
        FakeRemoteDesktopPortal::Setup setup;
        setup.version = version;
        setup.startDelayMs = startDelayMs;
        setup.restoreToken = version >= 2 ? QStringLiteral("new-token") : QString();
        setup.streams = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        FakeRemoteDesktopPortal fake(setup);
        QVERIFY(fake.registered());
        {
            PortalRemoteDesktop::Options options = remoteOptions(fake);
            options.restoreToken = QStringLiteral("old-token");
            PortalRemoteDesktop session(options);
            QVERIFY2(session.open(), qPrintable(session.error().cause));
            const QVariantMap devices = fake.devicesSelected();
            QCOMPARE(devices.value(QStringLiteral("types")).toUInt(), uint(PortalRemoteDesktop::pointer));
            if (version >= 2) {
                QCOMPARE(devices.value(QStringLiteral("persist_mode")).toUInt(), 2u);
                QCOMPARE(devices.value(QStringLiteral("restore_token")).toString(), QStringLiteral("old-token"));
            } else {
                QVERIFY(!devices.contains(QStringLiteral("persist_mode")));
                QVERIFY(!devices.contains(QStringLiteral("restore_token")));
            }
            const QVariantMap sources = fake.sourcesSelected();
            QCOMPARE(sources.value(QStringLiteral("types")).toUInt(), 1u);
            QCOMPARE(sources.value(QStringLiteral("multiple")).toBool(), false);
            QVERIFY(!sources.contains(QStringLiteral("persist_mode")));
            QCOMPARE(fake.sourcesSession(), fake.session());
            QCOMPARE(session.restoreToken(), setup.restoreToken);

            // Motion in the coordinates of the monitor that shows the point;
            // wheel clicks on the vertical axis, signed as given.
            QVERIFY(session.movePointer(QPoint(2000, 50)));
            QVERIFY(session.scroll(3));
            QVERIFY(session.scroll(-2));
            QVERIFY(!session.movePointer(QPoint(5000, 5000)));
            const QList<FakeRemoteDesktopPortal::Call> calls = fake.notifications();
            QCOMPARE(calls.size(), 3);
            QCOMPARE(calls[0].member, QStringLiteral("NotifyPointerMotionAbsolute"));
            QCOMPARE(calls[0].arguments.value(0).value<QDBusObjectPath>().path(), fake.session());
            QCOMPARE(calls[0].arguments.value(2).toUInt(), 41u);
            QCOMPARE(calls[0].arguments.value(3).toDouble(), 80.0);
            QCOMPARE(calls[0].arguments.value(4).toDouble(), 50.0);
            QCOMPARE(calls[1].member, QStringLiteral("NotifyPointerAxisDiscrete"));
            QCOMPARE(calls[1].arguments.value(2).toUInt(), 0u);
            QCOMPARE(calls[1].arguments.value(3).toInt(), 3);
            QCOMPARE(calls[2].arguments.value(3).toInt(), -2);
            QCOMPARE(fake.sessionCloses(), 0);
        }
        // Remote control ends with the object.
        QTRY_COMPARE(fake.sessionCloses(), 1);
    }

    // No interface, the user saying no, the screen shared without remote
    // interaction: no session, a cause, and whatever was opened is closed.
    void refusedSessionsEnd_data() {
        QTest::addColumn<uint>("offered");
        QTest::addColumn<uint>("response");
        QTest::addColumn<uint>("granted");
        QTest::addColumn<int>("code");
        QTest::newRow("no remote desktop") << 0u << 0u << 2u << int(GrabError::Code::noDisplay);
        QTest::newRow("user said no") << 7u << 1u << 2u << int(GrabError::Code::refused);
        QTest::newRow("screen only") << 7u << 0u << 0u << int(GrabError::Code::refused);
    }
    void refusedSessionsEnd() {
        QFETCH(uint, offered);
        QFETCH(uint, response);
        QFETCH(uint, granted);
        QFETCH(int, code);
        FakeRemoteDesktopPortal::Setup setup;
        setup.offeredDevices = offered;
        setup.startResponse = response;
        setup.grantedDevices = granted;
        FakeRemoteDesktopPortal fake(setup);
        QVERIFY(fake.registered());
        QCOMPARE(PortalRemoteDesktop::offeredDevices({fake.service()}, 5000), offered);
        {
            PortalRemoteDesktop session(remoteOptions(fake));
            QVERIFY(!session.open());
            QCOMPARE(int(session.error().code), code);
            QVERIFY(!session.error().cause.isEmpty());
            QVERIFY(!session.scroll(1));
        }
        if (offered != 0) QTRY_COMPARE(fake.sessionCloses(), 1);
        QVERIFY(fake.notifications().isEmpty());
    }

    void pointerTarget_data() {
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("stream");  // -1: none
        QTest::addColumn<QPointF>("position");
        const QList<QRect> two{QRect(0, 0, 1920, 1080), QRect(1920, -200, 1280, 1024)};
        QTest::newRow("first monitor") << two << QPoint(10, 20) << 0 << QPointF(10, 20);
        QTest::newRow("second monitor, above the first") << two << QPoint(1930, -100) << 1 << QPointF(10, 100);
        QTest::newRow("between them") << two << QPoint(100, 1500) << -1 << QPointF();
        QTest::newRow("lone stream without a position")
            << QList<QRect>{QRect()} << QPoint(30, 40) << 0 << QPointF(30, 40);
    }
    void pointerTarget() {
        QFETCH(QList<QRect>, areas);
        QFETCH(QPoint, point);
        QFETCH(int, stream);
        QFETCH(QPointF, position);
        QList<PortalScreenCast::Stream> streams;
        for (const QRect &area : areas) streams.append({quint32(60 + streams.size()), area});
        const auto target = PortalRemoteDesktop::pointerTarget(streams, point);
        QCOMPARE(target.has_value(), stream >= 0);
        if (target) QCOMPARE(*target, (PortalRemoteDesktop::PointerTarget{quint32(60 + stream), position}));
    }

    // One session a run: asked for at the run's start with the kept token,
    // its new token kept, closed at the end; the shield and Esc stay with
    // the X server our windows are on. A refusal gives its cause.
    void scrollInputOpensOneSessionARun() {
        FakeRemoteDesktopPortal::Setup setup;
        setup.version = 2;
        setup.restoreToken = QStringLiteral("granted");
        FakeRemoteDesktopPortal fake(setup);
        QVERIFY(fake.registered());
        PortalScrollInput::Options options;
        options.session = remoteOptions(fake);
        QString kept = QStringLiteral("kept");
        options.token = [&] { return kept; };
        options.keepToken = [&](const QString &token) { kept = token; };
        auto owned = std::make_unique<XServerInput>();
        XServerInput &local = *owned;
        PortalScrollInput input(options, std::move(owned));
        QVERIFY(input.isAvailable());

        QString cause;
        QVERIFY2(input.beginRun(&cause), qPrintable(cause));
        QCOMPARE(fake.devicesSelected().value(QStringLiteral("restore_token")).toString(), QStringLiteral("kept"));
        QCOMPARE(kept, QStringLiteral("granted"));
        input.movePointer(QPoint(100, 200));
        input.wheel(1);
        input.showShield(QRect(1, 2, 3, 4));
        QVERIFY(input.grabEscape());
        input.releaseEscape();
        QCOMPARE(input.pointer(), std::optional<QPoint>(QPoint(7, 8)));
        QCOMPARE(fake.notifications().size(), 2);
        QCOMPARE(local.shields, QList<QRect>{QRect(1, 2, 3, 4)});
        QCOMPARE(local.escapeGrabs, 1);
        QCOMPARE(local.escapeReleases, 1);
        input.endRun();
        QTRY_COMPARE(fake.sessionCloses(), 1);
        // Between runs nothing reaches the portal.
        input.wheel(1);
        QCOMPARE(fake.notifications().size(), 2);

        FakeRemoteDesktopPortal::Setup refusing;
        refusing.startResponse = 1;
        FakeRemoteDesktopPortal no(refusing);
        QVERIFY(no.registered());
        options.session = remoteOptions(no);
        PortalScrollInput refused(options, std::make_unique<XServerInput>());
        QVERIFY(!refused.beginRun(&cause));
        QVERIFY(cause.contains(QStringLiteral("cancelled")));
        refused.endRun();
        QCOMPARE(kept, QStringLiteral("granted"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPortalRemoteDesktop)
#include "tst_portalremotedesktop.moc"
