/*
 * Sends capture and upload notices through the real D-Bus backend to a fake notification server
 * and checks the texts and hints that arrive. It is one continuous scenario: the server's list
 * keeps growing, so the indexes 0, 1 and 2 depend on the order of the steps, and the license key
 * set midway stays set to the end. The last part stops the server and expects the fallback signal
 * instead.
 */
#include "QuickAccessFakes.h"
#include "core/FakeNotificationServer.h"
#include "core/NotificationManager.h"
#include "platform/dbus/FreedesktopNotificationBackend.h"

// The post-capture notices as the desktop's notification service receives
// them, on the private session bus.
class TestQuickAccessNotices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void noticesReachTheDesktop() {
        FakeNotificationServer server;
        QVERIFY(server.start());
        NotificationManager notifications(std::make_unique<FreedesktopNotificationBackend>());
        // Listens from the start, so the later count of zero covers all three notices.
        QSignalSpy fallback(&notifications, &NotificationManager::criticalFallback);
        VaultFixture vault;
        vault.open();
        ClipboardWriter clipboard;
        ClipboardLog pasted;
        pasted.attach(clipboard);
        UnavailableSnipUploader uploader;
        QuickAccessOverlayManager::Services services(*vault.settings, clipboard, uploader);
        services.vault = [&] { return vault.vault.get(); };
        // Passed as a plain pointer; the notification manager is declared earlier and so outlives
        // its user.
        services.notifier = &notifications;
        QuickAccessOverlayManager manager(std::move(services));

        vault.settings->setPostCaptureAction(PostCaptureAction::copyOnly);
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QSignalSpy handled(&manager, &QuickAccessOverlayManager::captureHandled);
        manager.show(image, false);
        // wait() counts only signals that come after it starts, so this relies on the capture
        // being finished from the event loop and not inside show().
        QVERIFY(handled.wait(5000));
        QTRY_COMPARE(server.notices.size(), 1);
        QCOMPARE(server.notices[0].summary, QStringLiteral("Copied to Clipboard"));
        QCOMPARE(server.notices[0].body, QStringLiteral("Snip is ready to paste."));
        QVERIFY(server.notices[0].hints.value(QStringLiteral("suppress-sound")).toBool());

        // No key: the critical notice; uploads unavailable: said plainly.
        manager.performUpload(image, std::nullopt, false);
        QTRY_COMPARE(server.notices.size(), 2);
        QCOMPARE(server.notices[1].summary, QStringLiteral("API Key Required"));
        // With a key the same call gets past the key check and reaches the uploader, which changes
        // the notice.
        vault.settings->setLicenseKey(QStringLiteral("key"));
        // The first notice carried suppress-sound; with sounds on, the next one has to name a
        // sound.
        vault.settings->setNotificationSoundsEnabled(true);
        manager.performUpload(image, std::nullopt, false);
        QTRY_COMPARE(server.notices.size(), 3);
        QCOMPARE(server.notices[2].summary, QStringLiteral("Upload Failed"));
        QCOMPARE(server.notices[2].body, QStringLiteral("Uploads aren't available in this session."));
        QVERIFY(server.notices[2].hints.contains(QStringLiteral("sound-name")));
        QCOMPARE(fallback.size(), 0);
        QCOMPARE(pasted.writes.size(), 1);  // the copy; no link ever

        // A desktop that refuses notices still hears of the critical ones.
        server.stop();
        // A fresh manager and backend, made after the server stopped, so nothing learned while it
        // was running carries over.
        NotificationManager silent(std::make_unique<FreedesktopNotificationBackend>());
        QSignalSpy silentFallback(&silent, &NotificationManager::criticalFallback);
        QuickAccessOverlayManager::Services quiet(*vault.settings, clipboard, uploader);
        quiet.notifier = &silent;
        QuickAccessOverlayManager unheard(std::move(quiet));
        unheard.performUpload(image, std::nullopt, false);
        QTRY_COMPARE(silentFallback.size(), 1);
        // Summary and body arrive joined in one string. The key is still set, hence the upload
        // failure and not the missing key.
        QCOMPARE(silentFallback[0][0].toString(),
                 QStringLiteral("Upload Failed — Uploads aren't available in this session."));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestQuickAccessNotices)
#include "tst_quick_access_notices.moc"
