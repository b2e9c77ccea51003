// The video upload manager over the fake service: the user's road (upload,
// pause from the HUD, resume, link on the clipboard and in the vault), the
// failed list, the notices, and quitting mid-upload.
#include "VideoUploadTestSupport.h"
#include "capture/vault/VaultTestSupport.h"

#include "cloud/DirectVideoUpload.h"
#include "cloud/ResumePointStore.h"
#include "cloud/UploadCenter.h"
#include "cloud/UploadHUD.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/ServiceConfig.h"
#include "testing/FakeScheduler.h"

#include <QAbstractButton>
#include <QProcess>

#include <cstdio>
#include <QtTest>

namespace {}

class TestVideoUploadManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void uploadPauseFromHudResumeAndLink();
    void existingRecordsAndTheirTitles();
    void missingKeyAndTheListBound();
    void oneUploadAtATime();
    void failureIsNoticed();
    void quitMidUploadRecordsAPause();
    void fileTrimmedMidUploadSendsTheNewVersion();
    void trimmedAfterUploadOrPauseIsNoticed();
    void killedMidUploadIsOfferedToResume();

private:
    // Writes a new version of the file beside it and renames it over the
    // old one in one step, as saving a trim does.
    void trimInPlace(const QString &path, qint64 size, quint32 seed);
    VideoUploadManager &makeManager();
    bool waitIdle(int ms = 60000);

    std::unique_ptr<VideoUploadFixture> f;
    std::unique_ptr<VaultFixture> vault;
    FakeScheduler scheduler;
    std::unique_ptr<UploadCenter> center;
    std::unique_ptr<ServiceConfig> config;
    std::unique_ptr<VideoProcessingMonitor> monitor;
    std::unique_ptr<VideoUploadManager> manager;
    FakeNotifier notifier;
    QStringList clipboard;
    std::optional<QString> sourceTitle;
};

void TestVideoUploadManager::initTestCase() {
    QVERIFY2(FakeService().available(), "needs the fake web service: run the tests inside scripts/test-session");
}

void TestVideoUploadManager::init() {
    f = std::make_unique<VideoUploadFixture>();
    vault = std::make_unique<VaultFixture>();
    vault->open();
    center = std::make_unique<UploadCenter>(scheduler);
    config = std::make_unique<ServiceConfig>(f->service.url, f->service.secret);
    monitor = std::make_unique<VideoProcessingMonitor>(
        VideoProcessingMonitor::Services{*config, [this] { return f->scope; }});
    notifier.notices.clear();
    clipboard.clear();
    sourceTitle.reset();
}

void TestVideoUploadManager::cleanup() {
    manager.reset();
    monitor.reset();
    center.reset();
    vault.reset();
}

VideoUploadManager &TestVideoUploadManager::makeManager() {
    manager.reset();
    VideoUploadManager::Services services{*config, vault->settings->store(), *center, notifier, *monitor};
    services.vault = [this] { return vault->vault.get(); };
    services.latestSourceTitle = [this] { return sourceTitle; };
    services.copyText = [this](const QString &text) { clipboard << text; };
    services.soundsEnabled = [] { return true; };
    manager = std::make_unique<VideoUploadManager>(std::move(services));
    manager->directUpload().setChunkSize(2 * MiB);
    return *manager;
}

bool TestVideoUploadManager::waitIdle(int ms) {
    QDeadlineTimer deadline(ms);
    while (manager->activeUpload() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !manager->activeUpload();
}

void TestVideoUploadManager::uploadPauseFromHudResumeAndLink() {
    VideoUploadManager &m = makeManager();
    const QString path = f->makeFile("recording.mp4", 12 * MiB);
    UploadHUD hud(*center, Qt::blue, Qt::green, Qt::red);
    hud.onPause = [&m] { m.pauseActiveUpload(); };

    // The first chunk goes through; the host holds the second until the
    // pause was clicked, so the pause lands mid-way however busy the
    // machine is.
    QVERIFY(f->armHost("PATCH", {{"acceptBytes", 2 * MiB}}, 1));
    QVERIFY(f->armHost("PATCH", {{"acceptBytes", 2 * MiB}, {"hold", "chunk"}}, 5));
    // The file has no vault record: one is made, named after the file.
    m.upload(path, "  " + f->scope + "\n", "1080p", 60, 12);
    QVERIFY(m.activeUpload());
    QCOMPARE(m.activeUpload()->fileName, "recording.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(f->service.held(f->scope, "chunk") == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m.activeUpload() && m.activeUpload()->progress > 0, 20000);
    QVERIFY(hud.pauseButton()->isVisibleTo(&hud));
    QDir().mkpath(QUIBRA_SCREENS_DIR);
    hud.grab().save(QUIBRA_SCREENS_DIR "/upload_hud_video_sending.png");
    hud.pauseButton()->click();
    QVERIFY(f->service.release(f->scope, "chunk"));
    QVERIFY(waitIdle());

    QCOMPARE(m.failedUploads().size(), size_t(1));
    QCOMPARE(m.failedUploads()[0].errorMessage, "Paused — resume any time.");
    QCOMPARE(m.failedUploads()[0].fps, 60);
    QVERIFY(notifier.notices.isEmpty());
    QVERIFY(center->detailOverride().isEmpty());
    QCOMPARE(center->uploads().back().phase, ActiveUpload::Phase::paused);
    QCOMPARE(hud.titleText(), "Upload paused");
    QCOMPARE(hud.icon(), UploadHUD::Icon::paused);
    QTRY_VERIFY(hud.detailText().startsWith("Paused ") && hud.detailText().endsWith("%"));
    hud.grab().save(QUIBRA_SCREENS_DIR "/upload_hud_video_paused.png");
    const auto record = std::find_if(vault->vault->records().begin(), vault->vault->records().end(),
                                     [&](const CaptureHistoryRecord &r) { return r.filePath == path; });
    QVERIFY(record != vault->vault->records().end());
    QCOMPARE(record->title, "recording.mp4");
    QCOMPARE(record->kind, CaptureHistoryKind::video);
    QCOMPARE(record->fps, 60);
    QCOMPARE(record->width, 0);
    QCOMPARE(f->serviceRequests("/api/video-upload-begin.php")[0]["fields"].toObject()["title"].toString(),
             "recording.mp4");
    const QStringList before = f->hostRequests();
    QVERIFY(before.size() < 7);  // stopped before the end

    // Started again, it continues where it stopped.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    m.upload(path, f->scope, "1080p", 60, 12);
    QVERIFY(waitIdle());
    QCOMPARE(f->hostRequests().first(), "HEAD");
    QVERIFY(!f->hostRequests().contains("POST"));
    QVERIFY(!f->hostRequests().contains("PATCH@0"));
    QCOMPARE(clipboard.size(), 1);
    const QString link = clipboard[0];
    QVERIFY(link.startsWith(f->service.url + "/v/"));
    const auto uploaded = std::find_if(vault->vault->records().begin(), vault->vault->records().end(),
                                       [&](const CaptureHistoryRecord &r) { return r.filePath == path; });
    QCOMPARE(uploaded->remoteURL, link);
    QVERIFY(m.failedUploads().empty());
    QCOMPARE(notifier.notices.size(), 1);
    QCOMPARE(notifier.notices[0].title, "Video Uploaded ✓");
    QCOMPARE(notifier.notices[0].body, "Link copied to clipboard.");
    QVERIFY(!notifier.notices[0].critical);
    QVERIFY(center->detailOverride().isEmpty());
    QCOMPARE(center->uploads().back().phase, ActiveUpload::Phase::succeeded);
    const QString guid = link.section('/', -1);
    QVERIFY(f->hostHasExactly(guid, path));
    // The service's processing is watched under the link's last segment.
    QTRY_COMPARE_WITH_TIMEOUT(monitor->summary(guid), "Ready to watch", 10000);
}

void TestVideoUploadManager::existingRecordsAndTheirTitles() {
    VideoUploadManager &m = makeManager();
    const QString exact = f->makeFile("exact.mp4", 1 * MiB);
    const QString dotted = f->makeFile("dotted.mp4", 1 * MiB);
    auto record = [](const QString &path, const QString &title) {
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        r.kind = CaptureHistoryKind::video;
        r.title = title;
        r.filePath = path;
        r.createdAt = QDateTime::currentDateTimeUtc();
        return r;
    };
    vault->vault->insert(record(exact, "Exact title"));
    // The same file, its path stored with a dot segment.
    vault->vault->insert(record(f->dir.path() + "/./dotted.mp4", "Dotted title"));
    QTRY_COMPARE(vault->vault->records().size(), size_t(2));

    for (const QString &path : {exact, dotted}) {
        m.upload(path, f->scope, "1080p", 30, 2);
        QVERIFY(waitIdle());
    }
    // No record was added (the vault may keep the second path cleaned), the
    // service heard the exact match's title, and both links reached their
    // records.
    QCOMPARE(vault->vault->records().size(), size_t(2));
    const auto begins = f->serviceRequests("/api/video-upload-begin.php");
    QCOMPARE(begins.size(), 2);
    QCOMPARE(begins[0]["fields"].toObject()["title"].toString(), "Exact title");
    QCOMPARE(clipboard.size(), 2);
    QTRY_VERIFY(
        std::all_of(vault->vault->records().begin(), vault->vault->records().end(),
                    [&](const CaptureHistoryRecord &r) { return r.remoteURL && clipboard.contains(*r.remoteURL); }));
}

void TestVideoUploadManager::missingKeyAndTheListBound() {
    VideoUploadManager &m = makeManager();
    for (int i = 0; i < 13; ++i) m.upload(QString("/videos/take-%1.mp4").arg(i), " \n\t", "1080p", 30, 5);
    QCOMPARE(m.failedUploads().size(), size_t(12));
    QCOMPARE(m.failedUploads().front().filePath, "/videos/take-12.mp4");
    QCOMPARE(m.failedUploads().back().filePath, "/videos/take-1.mp4");
    QCOMPARE(m.failedUploads().front().errorMessage, "API Key is required.");
    QVERIFY(center->uploads().empty());
    QCOMPARE(notifier.notices.size(), 13);
    QCOMPARE(notifier.notices[0].title, "API Key Required");
    QCOMPARE(notifier.notices[0].body, "Add your Quibra API key in Preferences, then retry from Capture Vault.");
    QVERIFY(notifier.notices[0].critical && notifier.notices[0].sound);

    // The same file again replaces its entry; the list survives a restart.
    m.upload("/videos/take-5.mp4", "", "4K", 60, 9);
    QCOMPARE(m.failedUploads().size(), size_t(12));
    QCOMPARE(m.failedUploads().front().filePath, "/videos/take-5.mp4");
    QCOMPARE(m.failedUploads().front().resolution, "4K");
    const auto kept = m.failedUploads();
    VideoUploadManager &reopened = makeManager();
    QCOMPARE(reopened.failedUploads(), kept);
}

void TestVideoUploadManager::oneUploadAtATime() {
    VideoUploadManager &m = makeManager();
    const QString path = f->makeFile("a.mp4", 4 * MiB);
    QVERIFY(f->armHost("PATCH", {{"stallMs", 1500}}));
    sourceTitle = QString("Terminal — build");
    m.upload(path, f->scope, "720p", 30, 3);
    const auto active = m.activeUpload();
    const auto entries = center->uploads().size();
    m.upload(f->makeFile("b.mp4", 1 * MiB), f->scope, "720p", 30, 3);
    QCOMPARE(m.activeUpload(), active);
    QCOMPARE(center->uploads().size(), entries);
    QCOMPARE(notifier.notices.size(), 1);
    QCOMPARE(notifier.notices[0].title, "Upload Already Running");
    QCOMPARE(notifier.notices[0].body, "Wait for the current video upload to finish.");
    QVERIFY(!notifier.notices[0].sound && !notifier.notices[0].critical);
    // The new record took the capture source's title, marked automatic.
    QTRY_VERIFY(
        std::any_of(vault->vault->records().begin(), vault->vault->records().end(), [&](const CaptureHistoryRecord &r) {
            return r.filePath == path && r.title == "Terminal — build" && r.titleIsAuto;
        }));
    QVERIFY(waitIdle());
}

void TestVideoUploadManager::failureIsNoticed() {
    VideoUploadManager &m = makeManager();
    const QString path = f->makeFile("a.mp4", 3 * MiB);
    QVERIFY(f->armHost("PATCH", {{"status", 500}}));
    m.upload(path, f->scope, "720p", 30, 3);
    QVERIFY(waitIdle());
    QCOMPARE(m.failedUploads().front().errorMessage, "Upload failed (HTTP 500).");
    QCOMPARE(notifier.notices.size(), 1);
    QCOMPARE(notifier.notices[0].title, "Upload Failed");
    QCOMPARE(notifier.notices[0].body, "Upload failed (HTTP 500).");
    QVERIFY(notifier.notices[0].critical);
    QCOMPARE(center->uploads().back().message, "Upload failed (HTTP 500).");
}

void TestVideoUploadManager::quitMidUploadRecordsAPause() {
    VideoUploadManager &m = makeManager();
    const QString path = f->makeFile("a.mp4", 8 * MiB);
    // The host never answers the first chunk.
    QVERIFY(f->armHost("PATCH", {{"stallMs", -1}}));
    m.upload(path, f->scope, "720p", 30, 3);
    QTRY_VERIFY_WITH_TIMEOUT(f->hostRequests().contains("PATCH@0"), 20000);
    QElapsedTimer timer;
    timer.start();
    // A long grace: the chunk is aborted at once rather than waited out.
    m.shutdownForQuit(60000);
    QVERIFY(timer.elapsed() < 30000);
    QVERIFY(!m.activeUpload());
    QCOMPARE(m.failedUploads().front().errorMessage, "Paused — resume any time.");
    QCOMPARE(m.failedUploads().front().filePath, path);
    QVERIFY(notifier.notices.isEmpty());
    // On disk for the next launch.
    QSettings reread(vault->settings->store().fileName(), QSettings::IniFormat);
    QVERIFY(reread.value(VideoUploadManager::kFailedUploadsKey).toString().contains("Paused"));
}

void TestVideoUploadManager::trimInPlace(const QString &path, qint64 size, quint32 seed) {
    const QString cut = f->makeFile("trim-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".mp4", size, seed);
    QVERIFY(std::rename(QFile::encodeName(cut).constData(), QFile::encodeName(path).constData()) == 0);
}

void TestVideoUploadManager::fileTrimmedMidUploadSendsTheNewVersion() {
    VideoUploadManager &m = makeManager();
    const QString path = f->makeFile("take.mp4", 12 * MiB);
    // The first chunk goes through; the host holds the second until the
    // file was trimmed, so the trim lands mid-upload.
    QVERIFY(f->armHost("PATCH", {{"acceptBytes", 2 * MiB}}, 1));
    QVERIFY(f->armHost("PATCH", {{"acceptBytes", 2 * MiB}, {"hold", "chunk"}}, 100));
    m.upload(path, f->scope, "1080p", 60, 12);
    QTRY_VERIFY_WITH_TIMEOUT(f->service.held(f->scope, "chunk") == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(m.activeUpload() && m.activeUpload()->progress > 0, 20000);
    trimInPlace(path, 7 * MiB + 123, 99);
    QVERIFY(f->service.release(f->scope, "chunk"));
    QVERIFY(waitIdle());

    // No failure at any point: one HUD entry that succeeded, no failed
    // entry, no "Upload Failed" notice; the host holds the trimmed file.
    QVERIFY(m.failedUploads().empty());
    QCOMPARE(center->uploads().size(), size_t(1));
    QCOMPARE(center->uploads().back().phase, ActiveUpload::Phase::succeeded);
    QCOMPARE(notifier.notices.size(), 1);
    QCOMPARE(notifier.notices[0].title, "Video Uploaded ✓");
    QCOMPARE(clipboard.size(), 1);
    const QString guid = clipboard[0].section('/', -1);
    QVERIFY(f->hostHasExactly(guid, path));
    // The half-sent upload of the old version was ended at the host.
    QCOMPARE(f->hostRequests().count("POST"), 2);
    QCOMPARE(f->hostRequests().count("DELETE"), 1);
    QVERIFY(!m.hostsEarlierVersion(path, clipboard[0]));
}

void TestVideoUploadManager::trimmedAfterUploadOrPauseIsNoticed() {
    VideoUploadManager &m = makeManager();
    const QString path = f->makeFile("take.mp4", 6 * MiB);
    m.upload(path, f->scope, "1080p", 60, 6);
    QVERIFY(waitIdle());
    const QString first = clipboard.value(0);
    QVERIFY(!first.isEmpty());
    QVERIFY(!m.hostsEarlierVersion(path, first));

    // Trimmed after the upload: the link is of an earlier version, also
    // after a restart, until it is uploaded again.
    trimInPlace(path, 4 * MiB, 5);
    QVERIFY(m.hostsEarlierVersion(path, first));
    QVERIFY(makeManager().hostsEarlierVersion(path, first));
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    manager->upload(path, f->scope, "1080p", 60, 4);
    QVERIFY(waitIdle());
    const QString second = clipboard.value(1);
    QVERIFY(!second.isEmpty() && second != first);
    QVERIFY(!manager->hostsEarlierVersion(path, second));
    QVERIFY(f->hostHasExactly(second.section('/', -1), path));

    // Paused, then trimmed: the upload cannot be continued; the next one
    // starts over with the new version and ends the old one at the host.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    QVERIFY(f->armHost("PATCH", {{"acceptBytes", 2 * MiB}}, 1));
    QVERIFY(f->armHost("PATCH", {{"acceptBytes", 2 * MiB}, {"hold", "chunk"}}, 1));
    trimInPlace(path, 5 * MiB, 6);
    manager->upload(path, f->scope, "1080p", 60, 4);
    QTRY_VERIFY_WITH_TIMEOUT(f->service.held(f->scope, "chunk") == 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->activeUpload() && manager->activeUpload()->progress > 0, 20000);
    manager->pauseActiveUpload();
    QVERIFY(f->service.release(f->scope, "chunk"));
    QVERIFY(waitIdle());
    QVERIFY(manager->failedUploads().front().progress.value_or(0) > 0);
    QVERIFY(!manager->changedSinceUploadBegan(path));
    // Written over with other bytes of the very same size: only the stamp
    // tells the versions apart, and continuing would join the two.
    trimInPlace(path, 5 * MiB, 7);
    QVERIFY(manager->changedSinceUploadBegan(path));
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    manager->upload(path, f->scope, "1080p", 60, 3);
    QVERIFY(waitIdle());
    QVERIFY(manager->failedUploads().empty());
    QCOMPARE(f->hostRequests().value(0), "DELETE");
    QVERIFY(f->hostRequests().contains("POST"));
    QVERIFY(!f->hostRequests().contains("HEAD"));
    QVERIFY(f->hostHasExactly(clipboard.last().section('/', -1), path));
}

void TestVideoUploadManager::killedMidUploadIsOfferedToResume() {
    const QString path = f->makeFile("take.mp4", 24 * MiB);
    const QString settings = f->dir.filePath("helper.conf");
    // Chunks of 1 MiB: the host takes eight, then never answers the ninth.
    QVERIFY(f->armHost("PATCH", {{"skip", 8}, {"stallMs", -1}}));
    QProcess helper;
    helper.start(QUIBRA_VIDEO_HELPER, {settings, path, f->scope, f->service.url});
    QVERIFY(helper.waitForStarted());
    auto stored = [&] {
        QSettings reread(settings, QSettings::IniFormat);
        return FailedVideoUpload::decodeList(reread.value(VideoUploadManager::kFailedUploadsKey).toString());
    };
    // Listed as running from the start, with how far it got.
    QTRY_VERIFY_WITH_TIMEOUT(!stored().empty() && stored().front().progress.value_or(0) >= 8.0 / 24, 30000);
    helper.kill();  // SIGKILL
    QVERIFY(helper.waitForFinished());
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    const FailedVideoUpload left = stored().front();
    QVERIFY(left.inProgress);
    QCOMPARE(left.filePath, path);
    const int percent = FailedVideoUpload::percent(*left.progress);
    QCOMPARE(percent, 33);

    // The next start lists it to resume and says so once.
    QSettings store(settings, QSettings::IniFormat);
    VideoUploadManager::Services services{*config, store, *center, notifier, *monitor};
    services.copyText = [this](const QString &text) { clipboard << text; };
    manager = std::make_unique<VideoUploadManager>(std::move(services));
    QCOMPARE(manager->failedUploads().size(), size_t(1));
    QCOMPARE(manager->failedUploads()[0].errorMessage, "Interrupted — resume any time.");
    QVERIFY(!manager->failedUploads()[0].inProgress);
    // Told apart from a pause and a failure wherever it shows.
    QVERIFY(manager->failedUploads()[0].isInterrupted() && !manager->failedUploads()[0].isPaused());
    QCOMPARE(manager->failedUploads()[0].progress, left.progress);
    QTRY_COMPARE(notifier.notices.size(), 1);
    QCOMPARE(notifier.notices[0].title, "Upload Interrupted");
    QCOMPARE(notifier.notices[0].body,
             QString("“take.mp4” stopped at %1%. Resume it from Capture Vault.").arg(percent));
    // The percentage is what the host holds.
    const TusResumePoint point = *ResumePointStore(store).point(path);
    QCOMPARE(f->hostFile(point.videoGuid).value("offset").toInteger(), 8 * MiB);

    // Resumed, it continues at the host's offset and ends byte-exact.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    manager->upload(path, f->scope, "1080p", 30, 5);
    QVERIFY(waitIdle());
    QVERIFY(manager->failedUploads().empty());
    QCOMPARE(f->hostRequests().value(0), "HEAD");
    QVERIFY(!f->hostRequests().contains("POST"));
    QVERIFY(f->hostHasExactly(point.videoGuid, path));
    QCOMPARE(notifier.notices.size(), 2);
    QCOMPARE(QSettings(settings, QSettings::IniFormat).value(VideoUploadManager::kFailedUploadsKey).toString(), "[]");
}

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestVideoUploadManager)
#include "tst_video_upload_manager.moc"
