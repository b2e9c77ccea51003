#include "../core/FakeHotKeyBackend.h"
#include "../platform/portal/FakeGlobalShortcutsPortal.h"
#include "app/PlatformLoader.h"
#include "platform/PendingHotKeyBackend.h"
#include "platform/portal/PortalGlobalShortcuts.h"
#include "platform/x11/XcbHotKeyBackend.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTest>

namespace {

// A desktop portal that takes every call and never answers one.
class SilentPortal : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override {
        ++calls;
        return true;  // taken, never answered
    }
    int calls = 0;
};

// The loader's choice for a Wayland session, the environment put back after.
std::shared_ptr<HotKeyBackend> waylandHotKeys() {
    const QByteArray before = qgetenv("XDG_SESSION_TYPE");
    qputenv("XDG_SESSION_TYPE", "wayland");
    auto keys = PlatformLoader(QString()).hotKeys();
    before.isNull() ? qunsetenv("XDG_SESSION_TYPE") : qputenv("XDG_SESSION_TYPE", before);
    return keys;
}

}  // namespace

// The hot keys' backend in a Wayland session is chosen when the desktop
// portal answers whether it binds shortcuts, without waiting for it: the
// keys grabbed meanwhile are held and handed over.
class TestHotKeyChoice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Held grabs reach the backend chosen later, releases and all; what it
    // refuses is reported as a desktop's later refusal; presses come
    // through; after the choice grabs answer as the backend does.
    void heldGrabsReachTheChosenBackend() {
        PendingHotKeyBackend pending;
        std::vector<quint32> pressed;
        QStringList refused;
        pending.setPressHandler([&](quint32 id) { pressed.push_back(id); });
        pending.setRefusalHandler([&](const QStringList &names, const QString &) { refused << names; });
        QVERIFY(pending.grabNamed(1, 10, 4, {QStringLiteral("full-snip"), QStringLiteral("Full Screen Snip")}).ok());
        QVERIFY(pending.grabNamed(2, 11, 4, {QStringLiteral("area-snip"), QStringLiteral("Area Snip")}).ok());
        QVERIFY(pending.grabNamed(3, 12, 4, {QStringLiteral("record"), QStringLiteral("Record")}).ok());
        pending.ungrab(3);
        std::vector<QString> chosenOrder;
        pending.whenChosen([&](const auto &) { chosenOrder.push_back(QStringLiteral("first")); });

        auto backend = std::make_shared<FakeHotKeyBackend>();
        backend->refusals[{11, 4}] = {HotKeyGrabResult::Code::refused, 0, QStringLiteral("held by another client")};
        pending.choose(backend);
        QCOMPARE(backend->grabs.size(), size_t(1));
        QCOMPARE(backend->names.at(1), QStringLiteral("full-snip"));
        QCOMPARE(refused, QStringList{QStringLiteral("Area Snip")});
        backend->press(1);
        QCOMPARE(pressed, std::vector<quint32>{1});
        QCOMPARE(pending.grabNamed(4, 11, 4, {}).code, HotKeyGrabResult::Code::refused);
        pending.ungrab(1);
        QVERIFY(backend->grabs.empty());

        pending.whenChosen([&](const auto &) { chosenOrder.push_back(QStringLiteral("late")); });
        pending.choose(std::make_shared<FakeHotKeyBackend>());  // the first choice stands
        QCOMPARE(pending.backend(), std::shared_ptr<HotKeyBackend>(backend));
        QCOMPARE(chosenOrder, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("late")}));
    }

    // A portal that never answers: the loader returns at once and the
    // event loop runs on; at the deadline the keys go to X11 grabs.
    void silentPortalLeavesStartUpAtOnce() {
        SilentPortal portal;
        // A connection of its own: the program's calls cross the bus to it.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("silent"));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        QElapsedTimer clock;
        clock.start();
        const auto keys = waylandHotKeys();
        const qint64 returned = clock.elapsed();
        auto *pending = dynamic_cast<PendingHotKeyBackend *>(keys.get());
        QVERIFY(pending);
        QVERIFY2(returned < PlatformLoader::kHotKeyPortalDeadlineMs / 2, qPrintable(QString::number(returned)));
        // The loop answers meanwhile: a zero timer, due before the deadline,
        // fires while the choice is still pending.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(!pending->backend());
        QTRY_VERIFY_WITH_TIMEOUT(pending->backend(), PlatformLoader::kHotKeyPortalDeadlineMs + 3000);
        QVERIFY(dynamic_cast<XcbHotKeyBackend *>(pending->backend().get()));
        QCOMPARE(portal.calls, 1);
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("silent"));
    }

    // The portal's answer, asked without waiting: one that offers
    // GlobalShortcuts says so, a missing one says no at once.
    void askingThePortalWithoutWaiting() {
        FakeGlobalShortcutsPortal portal;
        QVERIFY(portal.registered());
        for (const auto &[service, offered] :
             {std::pair{portal.service(), true}, {portal.service() + QStringLiteral("_absent"), false}}) {
            PortalEndpoint endpoint;
            endpoint.service = service;
            std::optional<bool> answer;
            QElapsedTimer clock;
            clock.start();
            PortalGlobalShortcuts::askOffered(endpoint, 20000, [&](bool yes) { answer = yes; });
            QVERIFY(!answer);
            QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 5000);
            QCOMPARE(*answer, offered);
            QVERIFY(clock.elapsed() < 5000);
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUI_MAIN(TestHotKeyChoice)
#include "tst_hotkeychoice.moc"
