// The processing monitor against scripted status answers of the fake
// service, on an injected clock.
#include "FakeService.h"

#include "cloud/VideoProcessingMonitor.h"
#include "core/ServiceConfig.h"

#include <QtTest>

// The tests share one fake service, while init() gives each its own scope, key, clock and config.
// Every test builds its monitor as a local, so it is gone before init() replaces the config it was
// made from.
class TestVideoProcessingMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void reportsUntilReady();
    void finalAnswers_data();
    void finalAnswers();
    void oneRequestPerVideoInFlight();
    void identifierIsEncoded();
    void noKeyNoRequests();

private:
    std::unique_ptr<VideoProcessingMonitor> makeMonitor();
    bool armStatus(int status, const QByteArray &body, int stallMs = 0);
    int statusRequests();

    FakeService service;
    QString scope;
    QString key;
    // The monitor's clock reads this on each call, so a test moves time by assigning to it.
    QDateTime now;
    std::unique_ptr<ServiceConfig> config;
};

void TestVideoProcessingMonitor::initTestCase() {
    QVERIFY2(service.available(), "needs the fake web service: run the tests inside scripts/test-session");
}

void TestVideoProcessingMonitor::init() {
    scope = FakeService::newScope();
    // Of the values made here, the key is the one that the monitor sends with its requests. Using
    // the scope as the key is what ties those requests to the answers armed for this test.
    key = scope;
    now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    config = std::make_unique<ServiceConfig>(service.url, service.secret);
}

std::unique_ptr<VideoProcessingMonitor> TestVideoProcessingMonitor::makeMonitor() {
    // Both callbacks read the members when called, so a test may change key or now after this. The
    // blank and the newline around the key must be trimmed by the monitor: identifierIsEncoded()
    // expects the bare key in the header.
    return std::make_unique<VideoProcessingMonitor>(
        VideoProcessingMonitor::Services{*config, [this] { return " " + key + "\n"; }, [this] { return now; }});
}

bool TestVideoProcessingMonitor::armStatus(int status, const QByteArray &body, int stallMs) {
    QJsonObject fault{{"status", status}, {"body", QString::fromUtf8(body)}, {"contentType", "application/json"}};
    // The field is left out when there is no delay, so a plain answer carries no stall setting at
    // all.
    if (stallMs) fault["stallMs"] = stallMs;
    return service.arm(scope, "/api/video-status.php", fault);
}

int TestVideoProcessingMonitor::statusRequests() {
    int count = 0;
    for (const QJsonValue &request : service.requests(scope)) {
        if (request.toObject().value("endpoint").toString() == "/api/video-status.php") ++count;
    }
    return count;
}

void TestVideoProcessingMonitor::reportsUntilReady() {
    auto monitor = makeMonitor();
    // One answer is armed for each request that the test expects, before the call that sends it.
    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":20})"));
    monitor->watch("vid-1");
    QVERIFY(monitor->isTimerRunning());
    QTRY_COMPARE(monitor->summary("vid-1"), "Processing 20%");

    // The clock must move before the poll, since the remaining time is worked out from the
    // progress made between two moments.
    now = now.addSecs(12);
    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":40})"));
    monitor->poll();
    // 60 % to go at 20 % per 12 s.
    QTRY_COMPARE(monitor->summary("vid-1"), "Processing 40% · about 35 sec");
    // The first progress seen stays as the base of the rate: 40 - 20 in 12 s leaves 36 s for the
    // other 60, which the summary shows as about 35 sec.
    QCOMPARE(monitor->state("vid-1")->firstSeenProgress, 20);

    // A second video joins the same timer and is polled with the first; a
    // progress given as text counts as 0.
    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":"50"})"));
    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":"50"})"));
    monitor->watch("vid-2");
    // watch() sends at once for the new video and for the one already watched, so both requests
    // are out before the event loop runs again.
    QCOMPARE(monitor->requestsInFlight(), 2);
    QTRY_COMPARE(monitor->requestsInFlight(), 0);
    // One from the first watch(), one from poll() and two from the second watch().
    QCOMPARE(statusRequests(), 4);
    // The value falls from 40 to 0: the state follows the latest answer and does not hold the
    // highest one.
    QCOMPARE(monitor->state("vid-1")->encodeProgress, 0);
    QCOMPARE(monitor->state("vid-2")->encodeProgress, 0);
    QVERIFY(monitor->isTimerRunning());

    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":100,"ready":true})"));
    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":0,"failed":true})"));
    monitor->poll();
    QTRY_VERIFY(!monitor->isWatching("vid-1") && !monitor->isWatching("vid-2"));
    QVERIFY(!monitor->isTimerRunning());
    QStringList summaries{monitor->summary("vid-1"), monitor->summary("vid-2")};
    // The two requests run side by side, so either video may get either answer. Sorting makes the
    // check independent of that.
    summaries.sort();
    QCOMPARE(summaries, QStringList({"Processing failed", "Ready to watch"}));
    // Seen once: watchIfNeeded leaves it; watch asks again.
    monitor->watchIfNeeded("vid-1");
    QVERIFY(!monitor->isWatching("vid-1"));
}

void TestVideoProcessingMonitor::finalAnswers_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("summary");  // empty: no state, still watched
    // A 404 ends the watch only when its body is a JSON object. With plain text, as in the next
    // row, the video stays watched and has no state.
    QTest::newRow("404 with an object") << 404 << QByteArray(R"({"status":"error"})") << "Link no longer works";
    QTest::newRow("404 without JSON") << 404 << QByteArray("Not Found") << "";
    QTest::newRow("other status") << 200 << QByteArray(R"({"status":"pending","encode_progress":5})") << "";
    QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << "";
    // Here the body decides and the HTTP status does not: progress 7 is taken from a 500.
    QTest::newRow("500 counts when it says success")
        << 500 << QByteArray(R"({"status":"success","encode_progress":7})") << "Processing 7%";
}

void TestVideoProcessingMonitor::finalAnswers() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, summary);
    auto monitor = makeMonitor();
    QVERIFY(armStatus(status, body));
    monitor->watch("vid");
    // An empty summary is already true before any answer, so the test waits until the request was
    // made and then until it has finished. Without both waits, the rows that expect no state would
    // pass untested.
    QTRY_COMPARE(statusRequests(), 1);
    QTRY_COMPARE(monitor->requestsInFlight(), 0);
    QCOMPARE(monitor->summary("vid"), summary);
    QCOMPARE(monitor->isWatching("vid"), summary != "Link no longer works");
}

void TestVideoProcessingMonitor::oneRequestPerVideoInFlight() {
    auto monitor = makeMonitor();
    // The first answer takes longer than several polls.
    QVERIFY(armStatus(200, R"({"status":"success","encode_progress":40})", 1500));
    monitor->watch("slow");
    // No event loop runs between these calls, so the first request is still open and both polls
    // must skip the video.
    monitor->poll();
    monitor->poll();
    QCOMPARE(monitor->requestsInFlight(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(monitor->summary("slow"), "Processing 40%", 10000);
    QCOMPARE(statusRequests(), 1);
}

void TestVideoProcessingMonitor::identifierIsEncoded() {
    auto monitor = makeMonitor();
    // Sent as it stands, this would read as two unique_id fields. The & and = must become %26 and
    // %3D, and the blank %20, so that the service decodes one field with the same text.
    monitor->watch("a&unique_id=b c");
    QTRY_COMPARE(statusRequests(), 1);
    const QJsonObject request = service.requests(scope).at(0).toObject();
    QCOMPARE(request.value("rawBody").toString(), "unique_id=a%26unique_id%3Db%20c");
    QCOMPARE(request.value("fields").toObject().value("unique_id").toString(), "a&unique_id=b c");
    QCOMPARE(request.value("headers").toObject().value("x-quibra-api-key").toString(), key);
}

void TestVideoProcessingMonitor::noKeyNoRequests() {
    // With the blank and newline added by makeMonitor(), the key is nothing but whitespace, which
    // counts as no key.
    key = "  ";
    auto monitor = makeMonitor();
    monitor->watch("vid");
    monitor->poll();
    QCOMPARE(monitor->requestsInFlight(), 0);
    // The video is still watched although nothing was sent, so the timer goes on and no state
    // appears.
    QVERIFY(monitor->isTimerRunning());
    QVERIFY(!monitor->state("vid"));
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoProcessingMonitor)
#include "tst_video_processing_monitor.moc"
