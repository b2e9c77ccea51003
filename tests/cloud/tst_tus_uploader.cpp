// The tus client against the fake video host: real transfers through
// @tus/server, checked byte for byte on the host, and scripted answers for
// what a well-behaved host never says.
#include "VideoUploadTestSupport.h"

#include "cloud/TusUploader.h"
#include "testing/LogCapture.h"

#include <QtTest>

namespace {

// One attempt and everything it reported.
struct Attempt {
    // Empty when the upload succeeded.
    std::optional<CloudError> error;
    // Fractions from 0 to 1, in the order they were reported.
    QList<double> progress;
    // A point is reported when an upload is created on the host, not when one is resumed, so its
    // size tells the two apart.
    QList<TusResumePoint> points;
    int reauthorizations = 0;
};

}  // namespace

class TestTusUploader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests. If it fails, Qt Test skips them all, so a missing service gives
    // one clear message.
    void initTestCase();
    void init();
    void fortyMiBInThreeChunks();
    void scriptedPatchAnswers_data();
    void scriptedPatchAnswers();
    void creationFailures_data();
    void creationFailures();
    void resumeDecisions_data();
    void resumeDecisions();
    void survivesConflictAndHostRestartMidPatch();
    void expiredGrantIsResignedOnce();
    void pauseStopsBetweenChunks();
    void quitAbortsTheChunkInFlight();
    void fileProblems();

private:
    // Runs one upload to its end and returns what it reported. onProgress also gets the uploader,
    // so a test can pause it from inside the transfer. Without reauthorize the uploader has no way
    // to renew a grant.
    Attempt run(TusUploader &uploader, const QString &path, const TusAuthorization &grant,
                const std::optional<TusResumePoint> &resume = std::nullopt,
                std::function<void(TusUploader &, double)> onProgress = {},
                std::function<CloudResult<TusAuthorization>()> reauthorize = {});
    // An upload of `path` paused after its first chunk; its resume point.
    TusResumePoint pausedAfterFirstChunk(const QString &path, const TusAuthorization &grant);

    std::unique_ptr<VideoUploadFixture> f;
    std::unique_ptr<LogCapture> log;
};

void TestTusUploader::initTestCase() {
    QVERIFY2(FakeService().available(), "needs the fake web service: run the tests inside scripts/test-session");
}

// Runs before each test and each data row, so recorded requests, armed faults, files and log lines
// do not carry over.
void TestTusUploader::init() {
    f = std::make_unique<VideoUploadFixture>();
    log = std::make_unique<LogCapture>();
}

Attempt TestTusUploader::run(TusUploader &uploader, const QString &path, const TusAuthorization &grant,
                             const std::optional<TusResumePoint> &resume,
                             std::function<void(TusUploader &, double)> onProgress,
                             std::function<CloudResult<TusAuthorization>()> reauthorize) {
    // The hooks keep references to this local and to the parameters, so the upload must have ended
    // before the function returns.
    Attempt attempt;
    TusUploader::Hooks hooks;
    hooks.progress = [&](double fraction) {
        attempt.progress << fraction;
        if (onProgress) onProgress(uploader, fraction);
    };
    hooks.onResumePoint = [&](const TusResumePoint &point) { attempt.points << point; };
    // The hook is set only when the test supplies one, and the count goes up before the call, so a
    // failed renewal is counted too.
    if (reauthorize) {
        hooks.reauthorize = [&] {
            ++attempt.reauthorizations;
            return reauthorize();
        };
    }
    runOnWorker([&] { attempt.error = uploader.upload(path, grant, "Title", resume, hooks); });
    return attempt;
}

TusResumePoint TestTusUploader::pausedAfterFirstChunk(const QString &path, const TusAuthorization &grant) {
    TusUploader uploader;
    // Fraction 0 is reported before any byte is sent. Pausing there would stop the upload with
    // nothing on the host, hence the test for more than 0.
    const Attempt first = run(uploader, path, grant, std::nullopt, [](TusUploader &u, double fraction) {
        if (fraction > 0) u.setPaused();
    });
    // value(0) gives a default point when none was reported, where an index would go out of range.
    return first.points.value(0);
}

// Chunks are 16 MiB, so 40 MiB go out as 16 + 16 + 8, at offsets 0, 16777216 and 33554432. The
// progress follows: 16/40 = 0.4, 32/40 = 0.8, then 1.0.
void TestTusUploader::fortyMiBInThreeChunks() {
    const QString path = f->makeFile("take.mp4", 40 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    TusUploader uploader;
    const Attempt attempt = run(uploader, path, *grant);
    QVERIFY2(!attempt.error, qPrintable(attempt.error ? attempt.error->description : QString()));
    QCOMPARE(f->hostRequests(), QStringList({"POST", "PATCH@0", "PATCH@16777216", "PATCH@33554432"}));
    QCOMPARE(attempt.progress, QList<double>({0, 0.4, 0.8, 1.0}));
    QCOMPARE(attempt.points.size(), 1);
    // The host's bare-path Location, resolved against the endpoint.
    QVERIFY(attempt.points[0].uploadURL.startsWith(grant->endpoint.toString() + "/"));
    QCOMPARE(attempt.points[0].totalBytes, 40 * MiB);
    QCOMPARE(attempt.points[0].videoGuid, grant->videoGuid);
    QVERIFY(f->hostHasExactly(grant->videoGuid, path));
}

// Each row arms one answer to PATCH for a 20 MiB file. After the first chunk the uploader expects
// the host to stand at 16777216. An offset below that but above the start is a partial chunk and
// is carried on from; the other offsets here end the upload.
void TestTusUploader::scriptedPatchAnswers_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("error");  // empty: succeeds byte-exact; "<transport>": a network error
    QTest::addColumn<QStringList>("requests");
    const QJsonObject offset204{{"status", 204}};
    auto withOffset = [](const QString &value) {
        return QJsonObject{{"status", 204},
                           {"headers", QJsonObject{{"Upload-Offset", value}, {"Tus-Resumable", "1.0.0"}}}};
    };
    QTest::newRow("over-claimed offset") << withOffset("999999999")
                                         << "Upload fell out of step (expected 16777216 bytes, service had 999999999)."
                                         << QStringList{"POST", "PATCH@0"};
    // 16777217 still lies inside the 20 MiB file, so a check against the file size would let it
    // pass. The limit is what was really sent.
    QTest::newRow("one byte more than sent")
        << withOffset("16777217") << "Upload fell out of step (expected 16777216 bytes, service had 16777217)."
        << QStringList{"POST", "PATCH@0"};
    // An answer that moves nothing must end the upload, or the same chunk could be sent forever.
    QTest::newRow("offset not moved") << withOffset("0")
                                      << "Upload fell out of step (expected 16777216 bytes, service had 0)."
                                      << QStringList{"POST", "PATCH@0"};
    // A missing header is read as offset 0 and fails the same way.
    QTest::newRow("no Upload-Offset") << offset204
                                      << "Upload fell out of step (expected 16777216 bytes, service had 0)."
                                      << QStringList{"POST", "PATCH@0"};
    QTest::newRow("status 500") << QJsonObject{{"status", 500}} << "Upload failed (HTTP 500)."
                                << QStringList{"POST", "PATCH@0"};
    // Following the redirect would send the recording and its grant to another host.
    QTest::newRow("redirect is not followed")
        << QJsonObject{{"status", 307}, {"headers", QJsonObject{{"Location", "https://elsewhere.example/x"}}}}
        << "Upload failed (HTTP 307)." << QStringList{"POST", "PATCH@0"};
    // Every try: Qt itself sends a request again once after a dropped
    // connection.
    QTest::newRow("connection closed mid-body")
        << QJsonObject{{"dropAfterBytes", 1000000}, {"times", 0}} << "<transport>" << QStringList();
    // The host kept 1 MiB of 16: the next chunk starts where it stands.
    QTest::newRow("partial chunk") << QJsonObject{{"acceptBytes", 1048576}} << QString()
                                   << QStringList{"POST", "PATCH@0", "PATCH@1048576", "PATCH@17825792"};
}

void TestTusUploader::scriptedPatchAnswers() {
    QFETCH(QJsonObject, fault);
    QFETCH(QString, error);
    QFETCH(QStringList, requests);
    const QString path = f->makeFile("take.mp4", 20 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    // take() also removes "times" from the fault, so the count goes to armHost as its own argument
    // and does not stay in the rule. It must happen before the host is armed. Rows without it
    // apply once.
    const int times = fault.contains("times") ? fault.take("times").toInt() : 1;
    QVERIFY(f->armHost("PATCH", fault, times));
    TusUploader uploader;
    const Attempt attempt = run(uploader, path, *grant);
    if (error == "<transport>") {
        // Which network error Qt names for a cut connection depends on
        // where the upload stood.
        QVERIFY(attempt.error);
        QCOMPARE(attempt.error->domain, "QNetworkReply");
    } else {
        QCOMPARE(attempt.error ? attempt.error->description : QString(), error);
    }
    // An empty list means the number of requests is not fixed, as with a dropped connection. For
    // the partial chunk it is: 1048576 + 16777216 = 17825792, and the last 3 MiB start there.
    if (!requests.isEmpty()) QCOMPARE(f->hostRequests(), requests);
    // Success is measured on the host: the stored bytes must equal the file, so a chunk resumed at
    // a wrong offset is caught.
    if (error.isEmpty()) QVERIFY(f->hostHasExactly(grant->videoGuid, path));
}

void TestTusUploader::creationFailures_data() {
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("error");
    // Builds a normal 201 answer in which only the Location varies.
    auto created = [](const QString &location) {
        return QJsonObject{{"status", 201}, {"headers", QJsonObject{{"Location", location}}}};
    };
    QTest::newRow("no Location") << QJsonObject{{"status", 201}}
                                 << "The video service did not return an upload location.";
    // The grant would follow the Location anywhere.
    QTest::newRow("plain http elsewhere")
        << created("http://evil.example/tus/files/1") << "The video service did not return an upload location.";
    // The loopback host does not help here: the scheme is refused whatever the host.
    QTest::newRow("another scheme") << created("ftp://127.0.0.1/tus/files/1")
                                    << "The video service did not return an upload location.";
    QTest::newRow("401 is not re-signed")
        << QJsonObject{{"status", 401}} << "The upload authorisation expired. Retry from Capture Vault.";
}

void TestTusUploader::creationFailures() {
    QFETCH(QJsonObject, fault);
    QFETCH(QString, error);
    const QString path = f->makeFile("take.mov", 2 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    QVERIFY(f->armHost("POST", fault));
    TusUploader uploader;
    // A working renewal is offered, so a count of 0 below proves that creation does not use it,
    // and not that it was unavailable.
    const Attempt attempt =
        run(uploader, path, *grant, std::nullopt, {}, [&] { return CloudResult<TusAuthorization>::success(*grant); });
    QCOMPARE(attempt.error ? attempt.error->description : QString(), error);
    QCOMPARE(attempt.reauthorizations, 0);
    // No upload was created, so there is no point to resume from, and the single POST shows it was
    // not tried again.
    QVERIFY(attempt.points.isEmpty());
    QCOMPARE(f->hostRequests(), QStringList{"POST"});
}

void TestTusUploader::resumeDecisions_data() {
    QTest::addColumn<QJsonObject>("headFault");  // empty: the host answers itself
    // Added to the size in the resume point. With 1 the point no longer fits the file.
    QTest::addColumn<qint64>("totalBytesDelta");
    // Whether the log must say that the point was stale.
    QTest::addColumn<bool>("staleLine");
    QTest::addColumn<QStringList>("requests");
    // What a rejected point leads to: one HEAD to ask, then a new upload from byte 0.
    const QStringList fresh{"HEAD", "POST", "PATCH@0", "PATCH@16777216"};
    // A null offset leaves the header out altogether, which is not the same as sending an empty
    // one.
    auto head = [](const QString &offset) {
        QJsonObject headers{{"Tus-Resumable", "1.0.0"}};
        if (!offset.isNull()) headers["Upload-Offset"] = offset;
        return QJsonObject{{"status", 200}, {"headers", headers}};
    };
    QTest::newRow("resumes from the host's offset")
        << QJsonObject() << qint64(0) << false << QStringList{"HEAD", "PATCH@16777216"};
    QTest::newRow("HEAD 404: stale") << QJsonObject{{"status", 404}} << qint64(0) << true << fresh;
    QTest::newRow("HEAD without offset: stale") << head(QString()) << qint64(0) << true << fresh;
    QTest::newRow("negative offset: stale") << head("-5") << qint64(0) << true << fresh;
    // 999999999 is more than the 20971520 bytes of the file, so the offset cannot belong to it.
    // The upload starts again without the stale line.
    QTest::newRow("offset past the file: fresh") << head("999999999") << qint64(0) << false << fresh;
    // The size in the point is compared with the file first, so a mismatch costs no request to the
    // host.
    QTest::newRow("other size: no HEAD") << QJsonObject() << qint64(1) << false
                                         << QStringList{"POST", "PATCH@0", "PATCH@16777216"};
}

void TestTusUploader::resumeDecisions() {
    QFETCH(QJsonObject, headFault);
    QFETCH(qint64, totalBytesDelta);
    QFETCH(bool, staleLine);
    QFETCH(QStringList, requests);
    const QString path = f->makeFile("take.mp4", 20 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    // A real upload is left on the host with 16 MiB stored, so the first row resumes against true
    // state and not a scripted one.
    TusResumePoint point = pausedAfterFirstChunk(path, *grant);
    QCOMPARE(f->hostRequests(), QStringList({"POST", "PATCH@0"}));
    // Clears the recorded requests, so the list compared below belongs to the second attempt
    // alone. The stored upload survives, as the row that resumes at 16777216 shows.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    point.totalBytes += totalBytesDelta;
    if (!headFault.isEmpty()) QVERIFY(f->armHost("HEAD", headFault));
    // Throws away what the first attempt logged, so the check for the stale line sees the second
    // attempt only.
    log->take();

    TusUploader uploader;
    const Attempt attempt = run(uploader, path, *grant, point);
    QVERIFY2(!attempt.error, qPrintable(attempt.error ? attempt.error->description : QString()));
    QCOMPARE(f->hostRequests(), requests);
    QCOMPARE(log->take().contains("resume point stale, starting a fresh upload"), staleLine);
    // A resumed upload reports no new point; a fresh one does.
    QCOMPARE(attempt.points.size(), requests.contains("POST") ? 1 : 0);
    QVERIFY(f->hostHasExactly(grant->videoGuid, path));
}

// Three uploaders share one resume point: the first is refused, the second is cut off, the third
// finishes. The point names the upload and not a position, so it stays valid while the host's
// offset moves on.
void TestTusUploader::survivesConflictAndHostRestartMidPatch() {
    const QString path = f->makeFile("take.mp4", 40 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);

    // A 409 on the first chunk ends the attempt; its point stays usable.
    QVERIFY(f->armHost("PATCH", {{"status", 409}}));
    TusUploader first;
    const Attempt conflict = run(first, path, *grant);
    QVERIFY(conflict.error);
    QCOMPARE(conflict.error->description, "Upload failed (HTTP 409).");
    QCOMPARE(conflict.points.size(), 1);
    const TusResumePoint point = conflict.points[0];

    // Resumed: the first chunk goes through, the host keeps 3 MiB of the
    // second and then goes down with the PATCH in flight.
    const QString scope = f->scope;
    // Written by the worker and read here only after wait() has returned, so no lock is needed.
    std::optional<CloudError> cut;
    QThread *worker = QThread::create([&] {
        TusUploader second;
        TusUploader::Hooks hooks;
        hooks.progress = [scope](double fraction) {
            // Of the fractions 0, 0.4, 0.8 and 1.0 only 0.4 passes, so the fault is armed once,
            // between the first and second chunk.
            if (fraction > 0 && fraction < 0.5) {
                FakeService().arm(scope, "/tus/files",
                                  {{"method", "PATCH"}, {"acceptBytes", 3 * 1048576}, {"stallMs", -1}});
            }
        };
        cut = second.upload(path, *grant, "Title", point, hooks);
    });
    worker->start();
    // 16 MiB from the first chunk plus 3 MiB of the second. Waiting for this makes sure the
    // restart hits a PATCH that has already stored bytes.
    QTRY_COMPARE_WITH_TIMEOUT(f->hostFile(grant->videoGuid).value("offset").toInteger(), 19 * MiB, 20000);
    QVERIFY(f->service.control("/_control/tus-restart", {{"downMs", 200}}));
    QVERIFY(worker->wait(20000));
    // Deleting a QThread that still runs is fatal, so this must follow the successful wait().
    delete worker;
    QVERIFY(cut);
    // A lost connection must not look like a pause, which is something the user asked for.
    QVERIFY(!isPausedUpload(*cut));

    // The host came back over the same store: the next attempt continues
    // from what it holds.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    TusUploader third;
    const Attempt resumed = run(third, path, *grant, point);
    QVERIFY2(!resumed.error, qPrintable(resumed.error ? resumed.error->description : QString()));
    // The second attempt left 19 MiB, or 19922944 bytes. One full chunk leads to 36700160, and the
    // last 5 MiB follow.
    QCOMPARE(f->hostRequests(), QStringList({"HEAD", "PATCH@19922944", "PATCH@36700160"}));
    QVERIFY(f->hostHasExactly(grant->videoGuid, path));
}

// A refused grant in mid-transfer is renewed once and the same chunk is sent again. The second
// half shows the limit: when the new grant is refused as well, the upload fails.
void TestTusUploader::expiredGrantIsResignedOnce() {
    const QString path = f->makeFile("take.mp4", 40 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    const QString scope = f->scope;
    // After the first chunk the host no longer honours any grant issued so
    // far; the re-sign asks the service for a new one.
    auto expireAfterFirstChunk = [scope](TusUploader &, double fraction) {
        if (fraction > 0 && fraction < 0.5)
            FakeService().control("/_control/grants", {{"scope", scope}, {"revoke", true}});
    };
    // The new grant is asked for with the same video guid, since the upload already begun on the
    // host belongs to that video.
    auto resign = [scope, guid = grant->videoGuid] {
        const auto fresh = VideoUploadFixture::grant(scope, guid);
        return fresh ? CloudResult<TusAuthorization>::success(*fresh)
                     : CloudResult<TusAuthorization>::failure(CloudError::make("no grant"));
    };
    TusUploader uploader;
    const Attempt attempt = run(uploader, path, *grant, std::nullopt, expireAfterFirstChunk, resign);
    QVERIFY2(!attempt.error, qPrintable(attempt.error ? attempt.error->description : QString()));
    QCOMPARE(attempt.reauthorizations, 1);
    QVERIFY(log->take().contains("upload authorisation expired at 16777216 bytes — re-signing"));
    // The offset 16777216 appears twice: first refused with the old grant, then accepted with the
    // new one. No byte before it is sent again.
    QCOMPARE(f->hostRequests(), QStringList({"POST", "PATCH@0", "PATCH@16777216", "PATCH@16777216", "PATCH@33554432"}));
    QVERIFY(f->hostHasExactly(grant->videoGuid, path));

    // A re-sign that brings another expired grant: the chunk fails for good.
    VideoUploadFixture g;
    const QString other = g.makeFile("other.mp4", 20 * MiB);
    const auto second = g.grant(g.scope);
    QVERIFY(second);
    // Grants issued from now on are a minute past their end. The one in second was issued earlier
    // and still gets the first chunk through.
    QVERIFY(g.service.control("/_control/grants", {{"scope", g.scope}, {"ttl", -60}}));
    const QString scope2 = g.scope;
    TusUploader again;
    const Attempt failed = run(
        again, other, *second, std::nullopt,
        [scope2](TusUploader &, double fraction) {
            if (fraction > 0) FakeService().control("/_control/grants", {{"scope", scope2}, {"revoke", true}});
        },
        [scope2, guid = second->videoGuid] {
            return CloudResult<TusAuthorization>::success(*VideoUploadFixture::grant(scope2, guid));
        });
    QVERIFY(failed.error);
    QCOMPARE(failed.error->description, "The upload authorisation expired. Retry from Capture Vault.");
    // One renewal and no more: without this limit a service that hands out dead grants would keep
    // the uploader in a loop.
    QCOMPARE(failed.reauthorizations, 1);
}

void TestTusUploader::pauseStopsBetweenChunks() {
    const QString path = f->makeFile("take.mp4", 40 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    // Paused before the loop: the upload is created and its point reported,
    // no byte is sent.
    TusUploader early;
    // Set before upload() is called, so the flag must outlast the start of the upload and not be
    // cleared by it.
    early.setPaused();
    const Attempt paused = run(early, path, *grant);
    // Pause and cancel both end as errors, and isPausedUpload tells them apart. Only the first may
    // be offered as something to resume.
    QVERIFY(paused.error && isPausedUpload(*paused.error));
    QCOMPARE(paused.error->description, "Upload paused.");
    QCOMPARE(paused.points.size(), 1);
    QCOMPARE(f->hostRequests(), QStringList{"POST"});

    TusUploader cancelled;
    cancelled.setCancelled();
    // Asks for a grant of its own, so the cancelled upload does not disturb the paused one resumed
    // below.
    const Attempt stopped = run(cancelled, path, *f->grant(f->scope));
    QVERIFY(stopped.error && !isPausedUpload(*stopped.error));
    QCOMPARE(stopped.error->description, "Upload cancelled.");

    // Resuming the paused upload sends every byte once.
    QVERIFY(f->service.control("/_control/reset", {{"scope", f->scope}}));
    TusUploader later;
    const Attempt resumed = run(later, path, *grant, paused.points[0]);
    QVERIFY(!resumed.error);
    // The HEAD reports 0 bytes, so the transfer begins at 0 on the upload already created, with no
    // second POST.
    QCOMPARE(f->hostRequests(), QStringList({"HEAD", "PATCH@0", "PATCH@16777216", "PATCH@33554432"}));
    QVERIFY(f->hostHasExactly(grant->videoGuid, path));
}

void TestTusUploader::quitAbortsTheChunkInFlight() {
    const QString path = f->makeFile("take.mp4", 20 * MiB);
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    // The host takes the PATCH and does not answer, which keeps the chunk open until the uploader
    // gives up.
    QVERIFY(f->armHost("PATCH", {{"stallMs", -1}}));
    TusUploader uploader;
    std::optional<CloudError> error;
    QThread *worker = QThread::create([&] { error = uploader.upload(path, *grant, "T", std::nullopt, {}); });
    worker->start();
    // The abort must come after the host has seen the PATCH; earlier it would only test a pause
    // between chunks.
    QTRY_VERIFY_WITH_TIMEOUT(f->hostRequests().contains("PATCH@0"), 10000);
    QElapsedTimer timer;
    timer.start();
    // Called from this thread while the worker is still inside upload(). Unlike setPaused(), it
    // does not wait for the chunk to end.
    uploader.abortAsPause();
    // Far below the 60 s a silent host is given: the abort ends the chunk.
    QVERIFY(worker->wait(30000));
    delete worker;
    QVERIFY(timer.elapsed() < 30000);
    // Quitting is reported as a pause and not as a failure, so the upload can be taken up again
    // later.
    QVERIFY(error && isPausedUpload(*error));
}

void TestTusUploader::fileProblems() {
    const auto grant = f->grant(f->scope);
    QVERIFY(grant);
    const QString empty = f->makeFile("empty.mp4", 0);
    // An empty file and a missing one give the same error.
    for (const QString &path : {empty, f->dir.filePath("missing.mp4")}) {
        TusUploader uploader;
        const Attempt attempt = run(uploader, path, *grant);
        QVERIFY(attempt.error);
        QCOMPARE(attempt.error->description, "The recording could not be read from disk.");
    }
    // The file is checked before anything is created, so not even a POST reaches the host.
    QVERIFY(f->hostRequests().isEmpty());

    // A file that grows during the transfer stops it before the next chunk.
    const QString growing = f->makeFile("growing.mp4", 20 * MiB);
    TusUploader uploader;
    const Attempt attempt = run(uploader, growing, *grant, std::nullopt, [&](TusUploader &, double fraction) {
        if (fraction > 0) {
            QFile file(growing);
            // The file is closed when it goes out of scope, so the four new bytes are on disk
            // before the uploader goes on.
            if (file.open(QIODevice::Append)) file.write("more");
        }
    });
    QVERIFY(attempt.error);
    // The size is read again before the second chunk: 20971520 + 4 = 20971524. Going on would mix
    // two states of the recording in one upload.
    QCOMPARE(attempt.error->description, "Upload fell out of step (expected 20971520 bytes, service had 20971524).");
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestTusUploader)
#include "tst_tus_uploader.moc"
