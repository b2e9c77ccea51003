/*
 * Checks how NotificationManager routes a notice, first with a scripted backend and then with the
 * real D-Bus backend talking to a fake server. A send first probes the service: if it answers, the
 * notice is delivered, otherwise a critical one is emitted as signals and an ordinary one is
 * dropped. A delivery that the service refuses is only logged. While notices are held, ordinary
 * ones queue up until the release. Answers arrive through the event loop, so the tests must let it
 * run before they compare counts.
 */
#include "core/NotificationManager.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"

#include "core/FakeNotificationServer.h"
#include "testing/EventLoopMarker.h"
#include "testing/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

// Stands in for the desktop's service: answers or not, accepts or refuses.
class FakeNotificationBackend : public NotificationBackend {
public:
    bool available = true;
    // When set, deliveries fail with this error and are not recorded in delivered.
    std::optional<NotificationError> deliverError;
    QList<NotificationRequest> delivered;
    int probes = 0;

    // Answers through the event loop, as a real service would, so the handler never runs inside
    // the manager's own call. The status is copied now: changing available afterwards affects
    // later probes only.
    void probe(ProbeHandler handler) override {
        ++probes;
        NotificationServerStatus status;
        status.available = available;
        if (!available) status.error = {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), 2};
        QMetaObject::invokeMethod(
            qApp, [handler, status] { handler(status); }, Qt::QueuedConnection);
    }
    void deliver(const NotificationRequest &request, DeliverHandler handler) override {
        if (!deliverError) delivered.append(request);
        // Copied into the queued call, which must not reach back into a backend that may have
        // changed or gone by then.
        auto error = deliverError;
        QMetaObject::invokeMethod(
            qApp, [handler, error] { handler(error); }, Qt::QueuedConnection);
    }
};

class TestNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Criticality matters only when the service is missing: the two available rows expect the same
    // result.
    void sendFollowsAvailabilityAndCriticality_data() {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("critical");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<int>("fallbacks");
        QTest::newRow("available, ordinary") << true << false << 1 << 0;
        QTest::newRow("available, critical") << true << true << 1 << 0;
        QTest::newRow("unavailable, ordinary: dropped") << false << false << 0 << 0;
        QTest::newRow("unavailable, critical: upload HUD") << false << true << 0 << 1;
    }
    void sendFollowsAvailabilityAndCriticality() {
        QFETCH(bool, available);
        QFETCH(bool, critical);
        QFETCH(int, delivered);
        QFETCH(int, fallbacks);
        auto backend = std::make_unique<FakeNotificationBackend>();
        backend->available = available;
        // Taken before the backend is moved into the manager; valid as long as the manager lives.
        auto *fake = backend.get();
        NotificationManager manager(std::move(backend));
        QSignalSpy fallback(&manager, &NotificationManager::criticalFallback);
        QSignalSpy notice(&manager, &NotificationManager::criticalNotice);

        manager.send(QStringLiteral("Upload Failed"), QStringLiteral("The network is down."), false, critical);
        // probe() counts and posts its answer in the same call, so once the count is 1 the answer
        // is already in the queue and the drain below covers it.
        QTRY_COMPARE(fake->probes, 1);
        QVERIFY(runQueuedCallsPostedSoFar());  // the probe's answer has been handled
        QCOMPARE(fake->delivered.size(), delivered);
        QCOMPARE(fallback.size(), fallbacks);
        // An empty spy has no element 0, so the text is compared only in the row that expects a
        // fallback.
        if (fallbacks)
            QCOMPARE(fallback.at(0).at(0).toString(), QStringLiteral("Upload Failed — The network is down."));
        // The same notice with its own title, for the HUD.
        QCOMPARE(notice.size(), fallbacks);
        if (fallbacks)
            QCOMPARE(notice.at(0),
                     QVariantList({QStringLiteral("Upload Failed"), QStringLiteral("The network is down.")}));
    }

    // Sent as critical on purpose: the service did answer, so even a critical notice gets no
    // fallback when its delivery is refused. The log gets the error as "domain:code" and must not
    // contain the notice's body.
    void refusedDeliveryIsLoggedByDomainAndCodeWithoutFallback() {
        LogCapture log;
        auto backend = std::make_unique<FakeNotificationBackend>();
        backend->deliverError = NotificationError{QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), 9};
        NotificationManager manager(std::move(backend));
        QSignalSpy fallback(&manager, &NotificationManager::criticalFallback);
        manager.send(QStringLiteral("T"), QStringLiteral("secret user text"), true, true);
        QTRY_VERIFY(
            log.contains(QStringLiteral("notification delivery failed — org.freedesktop.DBus.Error.AccessDenied:9")));
        QVERIFY(!log.contains(QStringLiteral("secret user text")));
        QCOMPARE(fallback.size(), 0);
    }

    void sendFromAnotherThreadRunsOnTheManagersThread() {
        auto backend = std::make_unique<FakeNotificationBackend>();
        // An unavailable service and a critical notice make the manager emit criticalFallback,
        // whose thread can then be observed.
        backend->available = false;
        NotificationManager manager(std::move(backend));
        QThread *fallbackThread = nullptr;
        // A direct connection runs the lambda in the emitting thread. A queued one would run it on
        // this object's thread and hide an emission from the wrong one.
        connect(
            &manager, &NotificationManager::criticalFallback, this,
            [&](const QString &) { fallbackThread = QThread::currentThread(); }, Qt::DirectConnection);
        // The main thread is blocked in join() here, so send() must hand the notice over without
        // waiting for it; a blocking hand-over would deadlock.
        std::thread([&] { manager.send(QStringLiteral("A"), QStringLiteral("B"), false, true); }).join();
        QTRY_VERIFY(fallbackThread != nullptr);
        QCOMPARE(fallbackThread, QThread::currentThread());
    }

    // While held (a take is being recorded), ordinary notices wait and go
    // out in their order on release, also those sent from other threads;
    // critical ones go out at once.
    void heldNoticesWaitAndCriticalOnesDoNot() {
        auto backend = std::make_unique<FakeNotificationBackend>();
        auto *fake = backend.get();
        NotificationManager manager(std::move(backend));
        manager.holdNotices();
        QVERIFY(manager.isHoldingNotices());
        manager.send(QStringLiteral("Screenshot Ready"), QStringLiteral("one"), true, false);
        std::thread([&] {
            manager.send(QStringLiteral("Upload Complete"), QStringLiteral("two"), false, false);
        }).join();
        // Sent last but delivered first, since the hold doesn't apply to critical notices.
        manager.send(QStringLiteral("Recording Failed"), QStringLiteral("now"), false, true);
        QTRY_COMPARE(fake->delivered.size(), 1);
        QVERIFY(runQueuedCallsPostedSoFar());  // the other thread's notice has reached the manager
        QCOMPARE(fake->delivered.size(), 1);
        QCOMPARE(fake->delivered.first().title, QStringLiteral("Recording Failed"));

        manager.releaseHeldNotices();
        QVERIFY(!manager.isHoldingNotices());
        QTRY_COMPARE(fake->delivered.size(), 3);
        // Index 0 is the critical notice, so the held ones follow at 1 and 2 in the order they
        // were sent. The sound flag has to survive the wait as well.
        QCOMPARE(fake->delivered.at(1).title, QStringLiteral("Screenshot Ready"));
        QVERIFY(fake->delivered.at(1).sound);
        QCOMPARE(fake->delivered.at(2).title, QStringLiteral("Upload Complete"));
        // After the release an ordinary notice goes straight through again.
        manager.send(QStringLiteral("After"), QStringLiteral("three"), false, false);
        QTRY_COMPARE(fake->delivered.size(), 4);
    }

    // A held notice that no longer tells the truth by the release ("Recording
    // Started" of a take that has ended) is dropped; the others still come,
    // in order, and one that is still true when not held goes out at once.
    void heldNoticesThatNoLongerHoldAreDropped() {
        auto backend = std::make_unique<FakeNotificationBackend>();
        auto *fake = backend.get();
        NotificationManager manager(std::move(backend));
        bool recording = true;
        manager.holdNotices();
        // The condition is true now and false by the release, so the manager must ask it again at
        // that point. Asking only when the notice is sent would let it through.
        manager.sendWhile(QStringLiteral("Recording Started"), QStringLiteral("take"), false,
                          [&recording] { return recording; });
        manager.send(QStringLiteral("Recording Saved"), QStringLiteral("file"), false, false);
        QVERIFY(runQueuedCallsPostedSoFar());
        QCOMPARE(fake->delivered.size(), 0);
        recording = false;
        manager.releaseHeldNotices();
        QTRY_COMPARE(fake->delivered.size(), 1);
        // Order is kept on release, so an outdated "Recording Started" that slipped through would
        // stand here first.
        QCOMPARE(fake->delivered.first().title, QStringLiteral("Recording Saved"));

        recording = true;
        manager.sendWhile(QStringLiteral("Recording Started"), QStringLiteral("next"), false,
                          [&recording] { return recording; });
        QTRY_COMPARE(fake->delivered.size(), 2);
        QCOMPARE(fake->delivered.last().title, QStringLiteral("Recording Started"));
    }

    void requestPermissionReportsWhetherTheServiceAnswers() {
        LogCapture log;
        // A new manager for each round, but one log for both: only the round without a service can
        // write the failure line checked at the end.
        for (bool available : {true, false}) {
            auto backend = std::make_unique<FakeNotificationBackend>();
            backend->available = available;
            NotificationManager manager(std::move(backend));
            // Empty until the callback runs, which tells "no answer yet" apart from "not allowed".
            std::optional<bool> answer;
            manager.requestPermission([&](bool allowed) { answer = allowed; });
            QTRY_VERIFY(answer.has_value());
            QCOMPARE(*answer, available);
        }
        QVERIFY(log.contains(
            QStringLiteral("notification authorization failed — org.freedesktop.DBus.Error.ServiceUnknown:2")));
    }

    void escapesMarkupCharacters() {
        // The & that starts an entity in the input is escaped too, so "&amp;" becomes "&amp;amp;"
        // and shows as typed. Replacing & after < would damage the result, turning "&lt;" into
        // "&amp;lt;". Double quotes stay as they are.
        QCOMPARE(FreedesktopNotificationBackend::escapeBodyMarkup(QStringLiteral("a<b> & \"c\" &amp;")),
                 QStringLiteral("a&lt;b&gt; &amp; \"c\" &amp;amp;"));
    }

    // The real backend against a server on the private session bus.
    void realBusDeliversEscapedNoticesEachWithItsOwnId() {
        FakeNotificationServer server;
        QVERIFY(server.start());
        NotificationManager manager(std::make_unique<FreedesktopNotificationBackend>());
        QSignalSpy fallback(&manager, &NotificationManager::criticalFallback);

        manager.send(QStringLiteral("Snip <Saved>"), QStringLiteral("a <b>bold</b> & co"), false, false);
        // Same title and text as the first, apart from the sound. Both must arrive, and with a
        // replacesId of 0 the second doesn't take the place of the first.
        manager.send(QStringLiteral("Snip <Saved>"), QStringLiteral("a <b>bold</b> & co"), true, false);
        QTRY_COMPARE(server.notices.size(), 2);
        for (const auto &notice : server.notices) {
            QCOMPARE(notice.appName, QStringLiteral("Quibra"));
            QCOMPARE(notice.replacesId, 0u);
            QCOMPARE(notice.summary, QStringLiteral("Snip <Saved>"));  // summaries are never markup
            QCOMPARE(notice.body, QStringLiteral("a &lt;b&gt;bold&lt;/b&gt; &amp; co"));
        }
        // The first notice was sent without sound and the second with it, so the two hints must be
        // exact opposites. A missing suppress-sound reads as false, so it passes for the second.
        QCOMPARE(server.notices[0].hints.value(QStringLiteral("suppress-sound")).toBool(), true);
        QVERIFY(!server.notices[0].hints.contains(QStringLiteral("sound-name")));
        QVERIFY(server.notices[1].hints.contains(QStringLiteral("sound-name")));
        QVERIFY(!server.notices[1].hints.value(QStringLiteral("suppress-sound")).toBool());

        // A server without body markup shows text literally: sent unescaped.
        server.capabilities = {QStringLiteral("body")};
        manager.send(QStringLiteral("T"), QStringLiteral("1 < 2 & 3"), false, false);
        QTRY_COMPARE(server.notices.size(), 3);
        QCOMPARE(server.notices[2].body, QStringLiteral("1 < 2 & 3"));
        QCOMPARE(fallback.size(), 0);
    }

    void realBusRefusalIsLoggedAndMissingServiceFallsBack() {
        LogCapture log;
        NotificationManager manager(std::make_unique<FreedesktopNotificationBackend>());
        QSignalSpy fallback(&manager, &NotificationManager::criticalFallback);
        {
            // Lives only inside this block; its end takes the service off the bus for the second
            // half of the test, while the manager keeps running.
            FakeNotificationServer server;
            QVERIFY(server.start());
            server.refuseNotify = true;
            manager.send(QStringLiteral("Recording Failed"), QStringLiteral("x"), false, true);
            // The expected text stops at the colon, so the numeric code is left open here.
            QTRY_VERIFY(log.contains(
                QStringLiteral("notification delivery failed — org.freedesktop.DBus.Error.AccessDenied:")));
            QCOMPARE(fallback.size(), 0);
        }
        // No server on the bus any more.
        manager.send(QStringLiteral("Snip Saved"), QStringLiteral("ordinary"), false, false);
        // Sent after an ordinary notice that is dropped, so the single fallback must carry this
        // text.
        manager.send(QStringLiteral("Recording Failed"), QStringLiteral("Disk full"), false, true);
        QTRY_COMPARE(fallback.size(), 1);
        // One more probe on the same connection: its answer comes after every
        // earlier one, so once it is in, no other fallback can still arrive.
        bool answered = false;
        manager.requestPermission([&answered](bool) { answered = true; });
        QTRY_VERIFY(answered);
        QCOMPARE(fallback.size(), 1);
        QCOMPARE(fallback.at(0).at(0).toString(), QStringLiteral("Recording Failed — Disk full"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
