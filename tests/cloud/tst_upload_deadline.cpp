// A video host that answers a chunk and then trickles its reply a byte at a
// time: the transfer ends by the progress deadline with a clear message,
// keeps its resume point, and the next attempt resumes where the host
// stands.
#include "VideoUploadTestSupport.h"

#include "cloud/DirectVideoUpload.h"
#include "core/ServiceConfig.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QtTest>

namespace {}

class TestUploadDeadline : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tricklingHostFailsThenResumes();
};

void TestUploadDeadline::initTestCase() {
    QVERIFY2(FakeService().available(), "needs the fake web service: run the tests inside scripts/test-session");
}

void TestUploadDeadline::tricklingHostFailsThenResumes() {
    VideoUploadFixture f;
    QSettings store(f.dir.filePath("q.conf"), QSettings::IniFormat);
    ServiceConfig config(f.service.url, f.service.secret);
    DirectVideoUpload upload(config, store);
    upload.setChunkSize(4 * MiB);
    // 64 KiB a second over a second; the trickle moves 20 bytes a second.
    // Any real local transfer is far above the floor, however busy the
    // machine.
    upload.setProgressDeadline(1000, 64 * 1024);
    const QString path = f.makeFile("slow.mp4", 10 * MiB);
    // The second chunk: the host keeps 1 MiB of it, answers, and trickles.
    QVERIFY(f.armHost("PATCH", {{"skip", 1}, {"acceptBytes", int(MiB)}, {"status", 200}, {"trickleMs", 50}}));

    auto run = [&] {
        std::optional<CloudResult<QString>> result;
        upload.upload(DirectVideoUpload::Request{path, f.scope, "Slow take", "1080p", 30, 5}, {},
                      [&](CloudResult<QString> r) { result = r; });
        // The trickle never ends: only the deadline ends this transfer.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000); }();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!upload.isRunning(), 10000); }();
        return result.value_or(CloudResult<QString>::failure(CloudError::make("no result")));
    };
    QElapsedTimer timer;
    timer.start();
    const CloudResult<QString> slow = run();
    qInfo("the trickling transfer ended after %.1f s (window 1 s)", double(timer.elapsed()) / 1000);
    QVERIFY(!slow.ok());
    QVERIFY(TusError::is(slow.error, TusError::Case::tooSlow));
    QVERIFY2(slow.error.description.contains("too slow"), qPrintable(slow.error.description));
    QVERIFY(!isPausedUpload(slow.error));
    QSettings reread(store.fileName(), QSettings::IniFormat);
    const auto point = ResumePointStore(reread).point(path);
    QVERIFY(point);
    QCOMPARE(f.hostFile(point->videoGuid).value("offset").toInteger(), 5 * MiB);
    QCOMPARE(f.hostRequests(), QStringList({"POST", "PATCH@0", "PATCH@4194304"}));

    QVERIFY(f.service.control("/_control/reset", {{"scope", f.scope}}));
    const CloudResult<QString> resumed = run();
    QVERIFY2(resumed.ok(), qPrintable(resumed.error.description));
    QCOMPARE(f.hostRequests(), QStringList({"HEAD", "PATCH@5242880", "PATCH@9437184"}));
    QVERIFY(f.hostHasExactly(point->videoGuid, path));
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestUploadDeadline)
#include "tst_upload_deadline.moc"
