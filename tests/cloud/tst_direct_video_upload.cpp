// The direct video upload against the fake service and video host: begin,
// transfer and complete, the resume points in the settings file, re-signing,
// and a transfer killed mid-chunk that resumes on the next run.
#include "VideoUploadTestSupport.h"

#include "cloud/DirectVideoUpload.h"
#include "core/ServiceConfig.h"
#include "testing/LogCapture.h"

#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {}

// Drives real uploads of generated files and checks four views of each: the completion result, the
// progress calls, the requests that the service and the host recorded, and the resume point in the
// settings. Before each test `init` builds new objects; the tests in this process then go through
// `run`, which blocks until the upload has ended, and read the point with `storedPoint`. Tests
// that need two runs reset the fake service in between, so the recorded requests belong to the
// second run while the host still holds the bytes of the first. The kill test starts a helper
// program instead, because a process cannot outlive its own SIGKILL.
class TestDirectVideoUpload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void firstUploadPauseAndResume();
    void serviceAnswers_data();
    void serviceAnswers();
    void completeWithoutLinkKeepsThePoint();
    void expiredGrantResignsWithTheFirstGrant();
    void killedMidChunkResumesFromTheStoredPoint();

private:
    // What the callbacks of one upload reported. `result` stays empty until the completion
    // callback runs, and `completions` counts the calls, so a second completion would show as 2
    // instead of silently replacing the first.
    struct Outcome {
        std::optional<CloudResult<QString>> result;
        QList<double> progress;
        bool progressAfterCompletion = false;
        int completions = 0;
    };
    // Runs one upload to its completion; `onProgress` runs on the main thread.
    Outcome run(const QString &path, std::function<void(double)> onProgress = {});
    // Reads through a second QSettings object on the same file. Within one process Qt shares
    // pending changes between such objects, so this shows what was stored, not that it has reached
    // the disk.
    std::optional<TusResumePoint> storedPoint(const QString &path);

    // Members are destroyed in reverse order of declaration, so `upload` goes before the `config`
    // and `store` it was built on. Keep it declared after both.
    std::unique_ptr<VideoUploadFixture> f;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<ServiceConfig> config;
    std::unique_ptr<DirectVideoUpload> upload;
    std::unique_ptr<LogCapture> log;
};

// A failure here makes Qt Test skip all the test functions, so a missing service gives one clear
// message instead of a timeout per test.
void TestDirectVideoUpload::initTestCase() {
    QVERIFY2(FakeService().available(), "needs the fake web service: run the tests inside scripts/test-session");
}

void TestDirectVideoUpload::init() {
    // The old upload was built on the old config and store, so it has to go before the assignments
    // below destroy them.
    upload.reset();
    f = std::make_unique<VideoUploadFixture>();
    log = std::make_unique<LogCapture>();
    store = std::make_unique<QSettings>(f->dir.filePath("q.conf"), QSettings::IniFormat);
    config = std::make_unique<ServiceConfig>(f->service.url, f->service.secret);
    upload = std::make_unique<DirectVideoUpload>(*config, *store);
    // Fixes the offsets the tests expect: a 10 MiB file goes out as 4, 4 and 2 MiB, with PATCH
    // requests at 0, 4194304 and 8388608.
    upload->setChunkSize(4 * MiB);
}

// The callbacks write into the local `out` by reference, so the function must not return while the
// upload can still call them. That is why it waits for the result and then for `isRunning` to turn
// false; progress that comes late, during the second wait, is still caught and flagged.
TestDirectVideoUpload::Outcome TestDirectVideoUpload::run(const QString &path, std::function<void(double)> onProgress) {
    Outcome out;
    upload->upload(
        DirectVideoUpload::Request{path, f->scope, "My take", "1080p", 60, 42},
        [&](double fraction) {
            if (out.completions > 0) out.progressAfterCompletion = true;
            out.progress << fraction;
            if (onProgress) onProgress(fraction);
        },
        [&](CloudResult<QString> result) {
            ++out.completions;
            out.result = result;
        });
    // On failure the QTRY macros execute a plain `return`, which does not compile in a function
    // that returns a value. The lambda returns void and gives them a place to return from.
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(out.result.has_value(), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!upload->isRunning(), 10000);
    }();
    return out;
}

std::optional<TusResumePoint> TestDirectVideoUpload::storedPoint(const QString &path) {
    QSettings reread(store->fileName(), QSettings::IniFormat);
    return ResumePointStore(reread).point(path);
}

void TestDirectVideoUpload::firstUploadPauseAndResume() {
    const QString path = f->makeFile("take one.mp4", 10 * MiB);
    std::optional<TusResumePoint> pointDuringTransfer;
    const Outcome paused = run(path, [&](double fraction) {
        // Waits for the first progress above zero, so that bytes have moved before the pause. Once
        // a point has been read, the second condition keeps later progress calls from pausing
        // again or replacing it.
        if (fraction > 0 && !pointDuringTransfer) {
            // Stored before the first PATCH went out.
            pointDuringTransfer = storedPoint(path);
            upload->pause();
        }
    });
    // A pause ends the run through the same completion callback as a failure; only
    // `isPausedUpload` on the error tells the two apart.
    QVERIFY(!paused.result->ok());
    QVERIFY(isPausedUpload(paused.result->error));
    QVERIFY(log->take().contains("direct upload failed — TusError:4"));
    QVERIFY(pointDuringTransfer);
    // Pausing must leave the point exactly as it was during the transfer, as the retry below
    // depends on it.
    QCOMPARE(storedPoint(path), pointDuringTransfer);

    const auto begins = f->serviceRequests("/api/video-upload-begin.php");
    QCOMPARE(begins.size(), 1);
    const QJsonObject fields = begins[0].value("fields").toObject();
    QCOMPARE(fields.value("title").toString(), "My take");
    QCOMPARE(fields.value("resolution").toString(), "1080p");
    // Form fields arrive as text, so the numbers are compared as strings: 42 as "42" and 10 MiB as
    // "10485760".
    QCOMPARE(fields.value("duration").toString(), "42");
    QCOMPARE(fields.value("size_bytes").toString(), QString::number(10 * MiB));
    // With no stored point there is nothing to claim, so a first begin names neither a video nor a
    // token.
    QVERIFY(!fields.contains("video_guid") && !fields.contains("claim_token"));

    // The retry carries the stored video and token and continues where the
    // host stands; no new point, and the point goes once complete.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    const Outcome resumed = run(path);
    QVERIFY2(resumed.result->ok(), qPrintable(resumed.result->error.description));
    QCOMPARE(resumed.completions, 1);
    QVERIFY(!resumed.progressAfterCompletion);
    QCOMPARE(resumed.progress.last(), 1.0);
    // `value(0)` gives an empty object when no begin was recorded, so the comparisons below fail
    // instead of reading past the end of the list.
    const QJsonObject again = f->serviceRequests("/api/video-upload-begin.php").value(0).value("fields").toObject();
    QCOMPARE(again.value("video_guid").toString(), pointDuringTransfer->videoGuid);
    QCOMPARE(again.value("claim_token").toString(), pointDuringTransfer->claimToken);
    // In the tus protocol HEAD asks how many bytes the host has and POST creates a new upload. A
    // resume therefore starts with HEAD and never sends POST.
    QCOMPARE(f->hostRequests().first(), "HEAD");
    QVERIFY(!f->hostRequests().contains("POST"));
    QCOMPARE(*resumed.result->value, f->service.url + "/v/" + pointDuringTransfer->videoGuid);
    QVERIFY(f->hostHasExactly(pointDuringTransfer->videoGuid, path));
    QVERIFY(!storedPoint(path));
    QVERIFY(log->take().contains(QString("direct upload complete — %1 bytes").arg(10 * MiB)));
}

// Each row arms one faulty answer on one endpoint. A refused begin must stop the upload before the
// host is contacted; a fault at complete comes after the transfer, so those rows do reach the
// host.
void TestDirectVideoUpload::serviceAnswers_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("result");  // "ok", or the error's description
    QTest::addColumn<bool>("reachesHost");
    QTest::newRow("begin: status error, no message")
        << "/api/video-upload-begin.php" << QJsonObject{{"status", 500}, {"body", R"({"status":"error"})"}}
        << "Upload failed." << false;
    // The HTTP status is 200 here, so the error has to be found in the body, and its message is
    // passed on as the description.
    QTest::newRow("begin: the service's message")
        << "/api/video-upload-begin.php"
        << QJsonObject{{"status", 200}, {"body", R"({"status":"error","message":"Quota reached."})"}}
        << "Quota reached." << false;
    // Left open on purpose: each row that uses it appends a `tus_endpoint` and the closing brace.
    // The other fields are present, so the endpoint is what gets the grant refused.
    const QString grant = R"({"video_guid":"g","library_id":"l","authorization_signature":"s","claim_token":"c",)";
    QTest::newRow("begin: endpoint not a URL")
        << "/api/video-upload-begin.php" << QJsonObject{{"body", grant + R"("tus_endpoint":"::"})"}}
        << "Unexpected response from Quibra." << false;
    QTest::newRow("begin: plain http endpoint elsewhere")
        << "/api/video-upload-begin.php" << QJsonObject{{"body", grant + R"("tus_endpoint":"http://evil.example/t"})"}}
        << "Unexpected response from Quibra." << false;
    QTest::newRow("begin: not JSON") << "/api/video-upload-begin.php" << QJsonObject{{"body", "<html>"}}
                                     << "Unexpected response from Quibra." << false;
    // A usable link in the body counts as success even under status 500.
    QTest::newRow("complete: status 500 with a link")
        << "/api/video-upload-complete.php"
        << QJsonObject{{"status", 500}, {"body", R"({"video_url":"https://v.example/v/abc"})"}} << "ok" << true;
    // The `x` delimiter is needed because the text contains `)"` after `alert(1`, which would end
    // a plain raw string early.
    QTest::newRow("complete: a link of another scheme")
        << "/api/video-upload-complete.php" << QJsonObject{{"body", R"x({"video_url":"javascript:alert(1)"})x"}}
        << "Unexpected response from Quibra." << true;
}

void TestDirectVideoUpload::serviceAnswers() {
    QFETCH(QString, endpoint);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, result);
    QFETCH(bool, reachesHost);
    const QString path = f->makeFile("take.mp4", 3 * MiB);
    fault.insert("contentType", "application/json");
    QVERIFY(f->service.arm(f->scope, endpoint, fault));
    const Outcome outcome = run(path);
    // Folds success and failure into one string, so a single column covers both; "ok" stands for
    // success.
    QCOMPARE(outcome.result->ok() ? QString("ok") : outcome.result->error.description, result);
    QCOMPARE(!f->hostRequests().isEmpty(), reachesHost);
}

// All 6 MiB reach the host, but the complete answer has no `video_url`, so the run fails. Keeping
// the point lets the retry go straight to completion instead of sending the file again.
void TestDirectVideoUpload::completeWithoutLinkKeepsThePoint() {
    const QString path = f->makeFile("take.mp4", 6 * MiB);
    QVERIFY(f->service.arm(f->scope, "/api/video-upload-complete.php", {{"body", R"({"status":"success"})"}}));
    const Outcome first = run(path);
    QCOMPARE(first.result->error.description, "Unexpected response from Quibra.");
    const auto point = storedPoint(path);
    QVERIFY(point);

    // The host holds every byte: the retry sends no PATCH.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    const Outcome retry = run(path);
    QVERIFY(retry.result->ok());
    QCOMPARE(f->hostRequests(), QStringList{"HEAD"});
    // The host already stands at 6 of 6 MiB, so the only progress reported is the full fraction.
    QCOMPARE(retry.progress, QList<double>{1.0});
    QVERIFY(!storedPoint(path));
}

void TestDirectVideoUpload::expiredGrantResignsWithTheFirstGrant() {
    const QString path = f->makeFile("take.mp4", 10 * MiB);
    // The second PATCH meets an expired grant once.
    QVERIFY(f->armHost("PATCH", {{"status", 401}, {"skip", 1}}));
    const Outcome outcome = run(path);
    QVERIFY2(outcome.result->ok(), qPrintable(outcome.result->error.description));
    const auto begins = f->serviceRequests("/api/video-upload-begin.php");
    // One begin opens the upload and the second comes from the 401. The first PATCH passes because
    // of `skip`, so the expiry is met at offset 4194304, the figure in the log line checked below.
    QCOMPARE(begins.size(), 2);
    const QJsonObject first = begins[0].value("fields").toObject();
    const QJsonObject second = begins[1].value("fields").toObject();
    const auto point = ResumePointStore(*store).point(path);
    QVERIFY(!point);  // cleared on success
    // Re-signing must describe the same video; only the guid and the claim token are added to the
    // request.
    for (const char *name : {"title", "resolution", "duration", "size_bytes"}) {
        QCOMPARE(second.value(name), first.value(name));
    }
    QVERIFY(!second.value("video_guid").toString().isEmpty());
    QVERIFY(!second.value("claim_token").toString().isEmpty());
    QVERIFY(log->take().contains("upload authorisation expired at 4194304 bytes — re-signing"));
}

void TestDirectVideoUpload::killedMidChunkResumesFromTheStoredPoint() {
    const QString path = f->makeFile("take.mp4", 40 * MiB);
    const QString settings = f->dir.filePath("helper.conf");
    // Both helper runs get the same arguments. The shared settings file is the only way the second
    // run can learn of the first one's point.
    const QStringList args{settings, path, f->scope, f->service.url};
    // The second chunk (16 MiB each) stops after 5 MiB reached the host.
    QVERIFY(f->armHost("PATCH", {{"skip", 1}, {"acceptBytes", 5 * 1048576}, {"stallMs", -1}}));
    QProcess first;
    first.start(QUIBRA_UPLOAD_HELPER, args);
    QVERIFY(first.waitForStarted());
    // The kill must land while the host holds the second chunk, whatever the
    // machine's speed: the host keeps 5 MiB of it and then never answers, so
    // the helper stays inside that PATCH until it is killed. The waits below
    // only bound how long a slow machine may take to get there; a helper that
    // ends early fails at once with what it printed.
    const auto helperRuns = [&first] {
        // Each wait below also ends when this turns false, and the QVERIFY after it then reports
        // the early exit as a failure.
        if (first.state() == QProcess::Running) return true;
        qWarning("helper ended early: %s%s", first.readAllStandardOutput().constData(),
                 first.readAllStandardError().constData());
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!helperRuns() || f->hostRequests().contains("PATCH@16777216"), 120000);
    QVERIFY(helperRuns());
    // Opens the file anew on each call, since another process writes it and an object kept open
    // could show older values.
    auto pointIn = [&path](const QString &file) {
        QSettings stored(file, QSettings::IniFormat);
        return ResumePointStore(stored).point(path);
    };
    // The point was on disk before the first PATCH.
    QVERIFY(pointIn(settings));
    const QString guid = pointIn(settings)->videoGuid;
    QVERIFY(!guid.isEmpty());
    // The first chunk's 16 MiB plus the 5 MiB accepted from the second make 21 MiB.
    QTRY_VERIFY_WITH_TIMEOUT(!helperRuns() || f->hostFile(guid).value("offset").toInteger() == 21 * MiB, 120000);
    QVERIFY(helperRuns());
    QCOMPARE(f->hostFile(guid).value("offset").toInteger(), 21 * MiB);
    // One attempt at the second chunk, still unanswered.
    QCOMPARE(f->hostRequests().count("PATCH@16777216"), 1);
    first.kill();  // SIGKILL, mid-chunk
    QVERIFY(first.waitForFinished());
    // Shows that the helper was really killed and had not finished by itself just before.
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);

    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    QProcess second;
    second.start(QUIBRA_UPLOAD_HELPER, args);
    QVERIFY(second.waitForFinished(120000));
    const QString output = QString::fromUtf8(second.readAllStandardOutput());
    QVERIFY2(second.exitCode() == 0, qPrintable(output + second.readAllStandardError()));
    QVERIFY(output.contains("done " + f->service.url + "/v/" + guid));
    // The resume starts at the host's offset, not at a chunk boundary: 21 MiB is 22020096, and one
    // 16 MiB chunk later 37 MiB is 38797312, which leaves 3 MiB for the last PATCH. Starting again
    // at 16777216 would mean that the 5 accepted MiB were ignored.
    QCOMPARE(f->hostRequests(), QStringList({"HEAD", "PATCH@22020096", "PATCH@38797312"}));
    QCOMPARE(f->serviceRequests("/api/video-upload-begin.php")
                 .value(0)
                 .value("fields")
                 .toObject()
                 .value("video_guid")
                 .toString(),
             guid);
    QVERIFY(f->hostHasExactly(guid, path));
    QVERIFY(!pointIn(settings));
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestDirectVideoUpload)
#include "tst_direct_video_upload.moc"
