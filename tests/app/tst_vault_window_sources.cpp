// The vault window's views of the real video uploader, processing monitor
// and recorder: what the detail pane reads of them and what it asks.
#include "app/VaultWindowSources.h"
#include "capture/vault/VaultTestSupport.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/ServiceConfig.h"
#include "recording/session/RecorderState.h"
#include "testing/FakeScheduler.h"

#include <QSignalSpy>
#include <QTest>

// Stands each adapter on a real service object and compares what it reports with state planted
// beforehand: failed uploads go into the settings store before the manager is built, and the
// recorder is changed through its own setters. The manager and the processing source share one
// monitor, so a watch asked for through the source can be checked on the monitor itself.
class TestVaultWindowSources : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two failures share /v/a.mp4, 60 seconds apart, and the newer one's message must be returned.
    // /v/c.mp4 and /v/d.mp4 have one each, and /v/b.mp4 has none, so its lookup must come back
    // empty.
    void failedUploadsNewestFirstPerFile() {
        VaultFixture vault;
        FailedVideoUpload newer;
        newer.id = QUuid::createUuid();
        newer.filePath = QStringLiteral("/v/a.mp4");
        newer.fileName = QStringLiteral("a.mp4");
        newer.errorMessage = QStringLiteral("Paused — resume any time.");
        newer.failedAt = QDateTime::currentDateTimeUtc();
        FailedVideoUpload older = newer;
        older.id = QUuid::createUuid();
        older.errorMessage = QStringLiteral("The network went away.");
        older.failedAt = newer.failedAt.addSecs(-60);
        // Other files: one cut off by a crash, one that failed.
        FailedVideoUpload cutOff = newer;
        // The copy keeps the id and file name of its source, so a lookup by anything but the path
        // would mix the two up.
        cutOff.filePath = QStringLiteral("/v/c.mp4");
        cutOff.errorMessage = QStringLiteral("Interrupted — resume any time.");
        FailedVideoUpload refused = older;
        refused.filePath = QStringLiteral("/v/d.mp4");
        // Stored before the manager is constructed: nothing later in the test hands it the list.
        vault.settings->store().setValue(QLatin1String(VideoUploadManager::kFailedUploadsKey),
                                         FailedVideoUpload::encodeList({newer, older, cutOff, refused}));
        // A service nobody answers: nothing here talks to it.
        ServiceConfig config(QStringLiteral("https://127.0.0.1:9"), QStringLiteral("secret"));
        FakeScheduler scheduler;
        UploadCenter center(scheduler);
        VideoProcessingMonitor monitor(VideoProcessingMonitor::Services{config, [] { return QStringLiteral("k"); }});
        VideoUploadManager manager(
            VideoUploadManager::Services{config, vault.settings->store(), center, vault.notifier, monitor});
        VideoUploadVaultSource uploads(manager);
        QCOMPARE(uploads.failedUpload("/v/a.mp4").value().errorMessage, newer.errorMessage);
        using Stop = VaultDetail::FailedUpload::Stop;
        // The entries for a.mp4 and c.mp4 differ only in path and message, so the kind of stop has
        // to follow from the message's wording.
        QCOMPARE(uploads.failedUpload("/v/a.mp4")->stop, Stop::paused);
        QCOMPARE(uploads.failedUpload("/v/c.mp4")->stop, Stop::interrupted);
        QCOMPARE(uploads.failedUpload("/v/d.mp4")->stop, Stop::failed);
        QVERIFY(!uploads.failedUpload("/v/b.mp4"));
        QVERIFY(!uploads.activeUpload("/v/a.mp4"));
        uploads.pauseActiveUpload();  // nothing runs: nothing happens

        VideoProcessingVaultSource processing(monitor);
        QVERIFY(!processing.state("abc"));
        processing.watchIfNeeded("abc");
        QVERIFY(monitor.isWatching("abc"));
    }

    void recorderSaysWhenATakeWaits() {
        RecorderState recorder;
        RecorderVaultSource source(recorder);
        QSignalSpy changed(&source, &VaultRecorder::changed);
        QVERIFY(!source.hasPendingRecording());
        recorder.setPendingRecording(PendingRecording{QStringLiteral("/v/new.mp4"), QStringLiteral("1080p"), 60, 5});
        recorder.setTrimOpen(true);
        QVERIFY(source.hasPendingRecording());
        // Opening the trim window does not alter whether a take waits, so two updates of the
        // recorder give one signal.
        QCOMPARE(changed.size(), 1);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVaultWindowSources)
#include "tst_vault_window_sources.moc"
