// The pure parts of the video upload: rate and time-left texts, processing
// summaries, the stored lists and points, the service's replies and the tus
// protocol's small rules.
#include "cloud/ActiveVideoUpload.h"
#include "cloud/DirectUploadReply.h"
#include "cloud/FailedVideoUpload.h"
#include "cloud/TusUploader.h"
#include "cloud/UploadHUDText.h"
#include "cloud/VideoStampStore.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoProcessingState.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Byte counts reported over time, as (seconds since the start, MB sent).
using Reports = QList<QPair<double, double>>;
Q_DECLARE_METATYPE(Reports)
Q_DECLARE_METATYPE(UploadHUDText::Kind)

class TestVideoUploadTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void telemetry_data();
    void telemetry();
    void timeLeft_data();
    void timeLeft();
    void timeLeftFromTheWindow_data();
    void timeLeftFromTheWindow();
    void hudLineFits_data();
    void hudLineFits();
    void fileBytes();
    void processingSummary_data();
    void processingSummary();
    void failedListReadsElementByElement();
    void failedEntryProgressAndFlag();
    void stampStore();
    void resumePointJson();
    void grantFromBeginReply_data();
    void grantFromBeginReply();
    void serviceReplies_data();
    void serviceReplies();
    void locationResolution_data();
    void locationResolution();
    void offsetHeaders();
    void uploadMetadata();
    void statusBodyIsEncoded();
};

static const QDateTime kTextsStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

void TestVideoUploadTexts::telemetry_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("startProgress");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::newRow("the worked example") << qint64(100'000'000) << 0.1 << 0.5 << 10.0
                                        << "4 MB/s · 50 MB left · about 15 sec";
    QTest::newRow("nearly there") << qint64(100'000'000) << 0.0 << 0.95 << 10.0
                                  << "9.5 MB/s · 5 MB left · a few seconds";
    QTest::newRow("first 2 s: bytes left only") << qint64(100'000'000) << 0.0 << 0.5 << 2.0 << "50 MB left";
    QTest::newRow("no total: empty") << qint64(0) << 0.0 << 0.5 << 10.0 << "";
    QTest::newRow("resumed at 0.6") << qint64(1'000'000'000) << 0.6 << 0.65 << 10.0
                                    << "5 MB/s · 350 MB left · about 1 min";
    QTest::newRow("slow: hours") << qint64(10'000'000'000) << 0.0 << 0.001 << 10.0
                                 << "1 MB/s · 9.99 GB left · about 3 hours";
    QTest::newRow("done: rate only") << qint64(1'000'000) << 0.0 << 1.0 << 4.0 << "250 KB/s";
}

void TestVideoUploadTexts::telemetry() {
    QFETCH(qint64, total);
    QFETCH(double, startProgress);
    QFETCH(double, progress);
    QFETCH(double, elapsed);
    QFETCH(QString, text);
    ActiveVideoUpload upload{QUuid::createUuid(), "/v/a.mp4", "a.mp4", progress, total, kTextsStart, startProgress};
    QCOMPARE(upload.telemetry(kTextsStart.addMSecs(qint64(elapsed * 1000))), text);
}

void TestVideoUploadTexts::timeLeft_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    // "A few seconds" only while it is true.
    QTest::newRow("10") << 10.0 << "a few seconds";
    QTest::newRow("11") << 11.0 << "about 10 sec";
    QTest::newRow("25") << 25.0 << "about 25 sec";
    QTest::newRow("44") << 44.0 << "about 45 sec";
    QTest::newRow("57") << 57.0 << "about 55 sec";
    QTest::newRow("58") << 58.0 << "about 1 min";
    QTest::newRow("89") << 89.0 << "about 1 min";
    QTest::newRow("90") << 90.0 << "about 2 min";
    QTest::newRow("3569") << 3569.0 << "about 59 min";
    QTest::newRow("3570") << 3570.0 << "about an hour";
    QTest::newRow("5700") << 5700.0 << "about an hour";
    QTest::newRow("5760") << 5760.0 << "about 2 hours";
    QTest::newRow("15.7 h") << 15.7 * 3600 << "about 16 hours";
}

void TestVideoUploadTexts::timeLeft() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(UploadTexts::timeLeft(seconds), text);
}

void TestVideoUploadTexts::timeLeftFromTheWindow_data() {
    QTest::addColumn<Reports>("reports");
    QTest::addColumn<double>("at");
    QTest::addColumn<QString>("text");
    Reports steady, bursty, stalled, slowed, early;
    for (int t = 1; t <= 30; ++t) steady << qMakePair(double(t), double(t));  // 1 MB/s
    // 5 MB at once every 5 s (1 MB/s on average), read just after a burst.
    for (int t = 5; t <= 75; t += 5) bursty << qMakePair(double(t), double(t));
    // Steady for 20 s, then nothing for 12 s.
    for (int t = 1; t <= 20; ++t) stalled << qMakePair(double(t), double(t));
    // 2 MB/s for 30 s, then 0.5 MB/s: only the last 20 s count.
    for (int t = 1; t <= 30; ++t) slowed << qMakePair(double(t), 2.0 * t);
    for (int t = 31; t <= 60; ++t) slowed << qMakePair(double(t), 60.0 + 0.5 * (t - 30));
    early << qMakePair(0.5, 4.0) << qMakePair(1.5, 12.0);
    QTest::newRow("steady") << steady << 30.0 << "1 MB/s · 70 MB left · about 1 min";
    QTest::newRow("bursty, near the end: not 'a few seconds'")
        << bursty << 75.0 << "1 MB/s · 25 MB left · about 25 sec";
    QTest::newRow("stalled") << stalled << 32.0 << "80 MB left · stalled";
    QTest::newRow("stall ends") << (Reports(stalled) << qMakePair(33.0, 21.0)) << 33.0
                                << "400 KB/s · 79 MB left · about 3 min";
    QTest::newRow("slowed down") << slowed << 60.0 << "500 KB/s · 25 MB left · about 50 sec";
    QTest::newRow("within the first 2 s") << early << 1.5 << "88 MB left";
}

void TestVideoUploadTexts::timeLeftFromTheWindow() {
    QFETCH(Reports, reports);
    QFETCH(double, at);
    QFETCH(QString, text);
    constexpr qint64 MB = 1'000'000;
    ActiveVideoUpload upload{QUuid::createUuid(), "/v/a.mp4", "a.mp4", 0, 100 * MB, kTextsStart, 0};
    for (const auto &[seconds, megabytes] : reports)
        upload.noteBytes(kTextsStart.addMSecs(qint64(seconds * 1000)), qint64(megabytes * MB));
    QCOMPARE(upload.telemetry(kTextsStart.addMSecs(qint64(at * 1000))), text);
    // The window keeps its own length and no more.
    QVERIFY(upload.samples.size() <= 22);
}

void TestVideoUploadTexts::hudLineFits_data() {
    using Kind = UploadHUDText::Kind;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("fitted");
    const QString rate = "66 KB/s · 53.2 MB left · about 25 sec";
    QTest::newRow("rate line fits") << rate << Kind::rateLine << 40 << rate;
    QTest::newRow("the rate goes first") << rate << Kind::rateLine << 30 << "53.2 MB left · about 25 sec";
    QTest::newRow("then the bytes left") << rate << Kind::rateLine << 20 << "about 25 sec";
    QTest::newRow("the time left is cut last") << rate << Kind::rateLine << 8 << "about 2…";
    QTest::newRow("entry keeps its percentage")
        << "42% · a very long recording name.mp4" << Kind::entryLine << 20 << "42% · a very …me.mp4";
    QTest::newRow("a message is cut in the middle")
        << "Upload failed (HTTP 500)." << Kind::entryLine << 11 << "Uploa…500).";
    // Cut in its middle it read "Capture stopped u…e anything recov…".
    QTest::newRow("a notice is cut at its end")
        << "Capture stopped unexpectedly. Quibra will save anything recoverable." << Kind::sentence << 30
        << "Capture stopped unexpectedly.…";
    QTest::newRow("a notice's parts stay together")
        << "Renamed · the old name was kept" << Kind::sentence << 12 << "Renamed · t…";
}

void TestVideoUploadTexts::hudLineFits() {
    QFETCH(QString, text);
    QFETCH(UploadHUDText::Kind, kind);
    QFETCH(int, width);
    QFETCH(QString, fitted);
    // One character, one unit; cutting keeps "…" within the width.
    const UploadHUDText::Measure measure{[](const QString &t) { return int(t.size()); },
                                         [](const QString &t, int mode, int w) {
                                             if (t.size() <= w) return t;
                                             const int keep = w - 1;
                                             if (mode == Qt::ElideRight) return t.left(keep) + "…";
                                             return t.left(keep - keep / 2) + "…" + t.right(keep / 2);
                                         }};
    QCOMPARE(UploadHUDText::fit(text, kind, width, measure), fitted);
}

void TestVideoUploadTexts::fileBytes() {
    QCOMPARE(UploadTexts::fileBytes(0), "0 bytes");
    QCOMPARE(UploadTexts::fileBytes(999), "999 bytes");
    QCOMPARE(UploadTexts::fileBytes(1000), "1 KB");
    QCOMPARE(UploadTexts::fileBytes(12'345), "12 KB");
    QCOMPARE(UploadTexts::fileBytes(999'600), "1 MB");
    QCOMPARE(UploadTexts::fileBytes(4'260'000), "4.3 MB");
    QCOMPARE(UploadTexts::fileBytes(1'250'000'000), "1.25 GB");
}

void TestVideoUploadTexts::processingSummary_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("progress");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<int>("flags");  // 1 missing, 2 failed, 4 ready
    QTest::addColumn<QString>("text");
    // 36 s left: said as such, not as "a few seconds".
    QTest::newRow("20 → 40 in 12 s") << 20 << 40 << 12.0 << 0 << "Processing 40% · about 35 sec";
    QTest::newRow("10 → 30 in 90 s") << 10 << 30 << 90.0 << 0 << "Processing 30% · about 5 min";
    // 94 × 600 s = 15.7 h: the hours form, not "about an hour".
    QTest::newRow("5 → 6 in 600 s") << 5 << 6 << 600.0 << 0 << "Processing 6% · about 16 hours";
    QTest::newRow("no progress since first") << 30 << 30 << 60.0 << 0 << "Processing 30%";
    QTest::newRow("within 5 s") << 10 << 50 << 5.0 << 0 << "Processing 50%";
    QTest::newRow("100 %") << 10 << 100 << 60.0 << 0 << "Processing 100%";
    QTest::newRow("missing wins over failed") << 0 << 0 << 0.0 << 3 << "Link no longer works";
    QTest::newRow("failed") << 0 << 50 << 0.0 << 2 << "Processing failed";
    QTest::newRow("ready") << 0 << 100 << 0.0 << 4 << "Ready to watch";
}

void TestVideoUploadTexts::processingSummary() {
    QFETCH(int, first);
    QFETCH(int, progress);
    QFETCH(double, elapsed);
    QFETCH(int, flags);
    QFETCH(QString, text);
    VideoProcessingState state{"abc", progress, bool(flags & 4), bool(flags & 2), bool(flags & 1), kTextsStart, first};
    QCOMPARE(state.summary(kTextsStart.addMSecs(qint64(elapsed * 1000))), text);
}

void TestVideoUploadTexts::failedListReadsElementByElement() {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'500, Qt::UTC);
    std::vector<FailedVideoUpload> list{
        {QUuid::createUuid(), "/v/a b.mp4", "a b.mp4", "1080p", 60, 12, "Upload paused.", when},
        {QUuid::createUuid(), "/v/c.mov", "c.mov", "4K", 30, 0, "Unexpected response from Quibra.", when}};
    const QString text = FailedVideoUpload::encodeList(list);
    QVERIFY(text.contains("\"failedAt\":721692800.5"));
    QCOMPARE(FailedVideoUpload::decodeList(text), list);

    // One bad element (a text fps, a missing key) loses only itself.
    QString broken = text;
    broken.replace("\"fps\":60", "\"fps\":\"60\"");
    QCOMPARE(FailedVideoUpload::decodeList(broken).size(), size_t(1));
    QCOMPARE(FailedVideoUpload::decodeList(broken).front(), list[1]);
    QString missing = text;
    missing.replace("\"errorMessage\":\"Unexpected response from Quibra.\",", "");
    QCOMPARE(FailedVideoUpload::decodeList(missing).size(), size_t(1));
    QVERIFY(FailedVideoUpload::decodeList("{}").empty());
    QVERIFY(FailedVideoUpload::decodeList("not json").empty());
}

void TestVideoUploadTexts::failedEntryProgressAndFlag() {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    FailedVideoUpload entry{QUuid::createUuid(), "/v/a.mp4", "a.mp4", "1080p", 60, 12, "Interrupted.", when};
    entry.progress = 0.4;
    entry.inProgress = true;
    const QString text = FailedVideoUpload::encodeList({entry});
    QVERIFY(text.contains("\"progress\":0.4,\"inProgress\":true"));
    QCOMPARE(FailedVideoUpload::decodeList(text).front(), entry);
    // Both members are optional: entries without them (or with a wrong
    // type) keep the rest.
    QString plain = text;
    plain.replace(",\"progress\":0.4,\"inProgress\":true", "");
    QVERIFY(!FailedVideoUpload::decodeList(plain).front().progress);
    QVERIFY(!FailedVideoUpload::decodeList(plain).front().inProgress);
    QString wrong = text;
    wrong.replace("\"progress\":0.4", "\"progress\":\"0.4\"");
    QCOMPARE(FailedVideoUpload::decodeList(wrong).size(), size_t(1));
    QVERIFY(!FailedVideoUpload::decodeList(wrong).front().progress);
    QCOMPARE(FailedVideoUpload::percent(0.335), 34);
    QCOMPARE(FailedVideoUpload::percent(qQNaN()), 0);
}

void TestVideoUploadTexts::stampStore() {
    QTemporaryDir dir;
    const QString path = dir.filePath("take.mp4");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
    file.close();
    QSettings settings(dir.filePath("q.conf"), QSettings::IniFormat);
    VideoStampStore store(settings);
    const auto stamp = VideoFileStamp::of(path);
    QVERIFY(stamp && stamp->size == 5);
    QVERIFY(!VideoFileStamp::of(dir.path()));
    QVERIFY(!store.sending(path));
    store.setSending(path, *stamp);
    QCOMPARE(store.sending(path), stamp);
    store.setUploaded(path, *stamp, "https://v/1");
    QVERIFY(!store.sending(path));
    QCOMPARE(store.uploaded(path)->stamp, *stamp);
    QCOMPARE(store.uploaded(path)->link, "https://v/1");
    // Files that are gone are forgotten at the next upload; garbage reads as
    // nothing.
    store.setUploaded(dir.filePath("gone.mp4"), *stamp, "https://v/2");
    QVERIFY(!settings.value(VideoStampStore::kKey).toString().contains("gone.mp4") || store.uploaded(path).has_value());
    settings.setValue(VideoStampStore::kKey, "[1,2]");
    QVERIFY(!store.uploaded(path));
    settings.setValue(VideoStampStore::kKey,
                      QString("{\"%1\":{\"sending\":{\"size\":\"5\",\"modified\":1}}}").arg(path));
    QVERIFY(!store.sending(path));
}

void TestVideoUploadTexts::resumePointJson() {
    const TusResumePoint point{"https://host/tus/1", "guid", "token", 42};
    const QByteArray json =
        R"({"uploadURL":"https://host/tus/1","videoGuid":"guid","claimToken":"token","totalBytes":42})";
    QCOMPARE(point.toJson(), json);
    QCOMPARE(TusResumePoint::fromJson(point.toJson()), point);
    QVERIFY(!TusResumePoint::fromJson(R"({"uploadURL":"u","videoGuid":"g","claimToken":"t"})"));
    QVERIFY(!TusResumePoint::fromJson(R"({"uploadURL":"u","videoGuid":"g","claimToken":"t","totalBytes":"42"})"));
    QVERIFY(!TusResumePoint::fromJson("[]"));
}

void TestVideoUploadTexts::grantFromBeginReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<qint64>("expire");  // -1: malformed
    const QByteArray head =
        R"({"status":"success","video_guid":"g","library_id":"l","authorization_signature":"s","claim_token":"c",)";
    QTest::newRow("number") << head + R"("tus_endpoint":"https://v.example/tus","authorization_expire":1700000000})"
                            << qint64(1700000000);
    QTest::newRow("text") << head + R"("tus_endpoint":"https://v.example/tus","authorization_expire":"1700000000"})"
                          << qint64(1700000000);
    QTest::newRow("missing expire") << head + R"("tus_endpoint":"https://v.example/tus"})" << qint64(0);
    QTest::newRow("bad expire text") << head + R"("tus_endpoint":"https://v.example/tus","authorization_expire":"x"})"
                                     << qint64(0);
    QTest::newRow("loopback http") << head + R"("tus_endpoint":"http://127.0.0.1:9/tus"})" << qint64(0);
    QTest::newRow("endpoint not a URL") << head + R"("tus_endpoint":"::not a url"})" << qint64(-1);
    // The grant headers would go to these in the clear or to anything.
    QTest::newRow("plain http") << head + R"("tus_endpoint":"http://v.example/tus"})" << qint64(-1);
    QTest::newRow("ftp") << head + R"("tus_endpoint":"ftp://v.example/tus"})" << qint64(-1);
    QTest::newRow("bare path") << head + R"("tus_endpoint":"/tus"})" << qint64(-1);
    QTest::newRow("guid a number") << QByteArray(R"({"video_guid":5,"library_id":"l","tus_endpoint":"https://v/t",)"
                                                 R"("authorization_signature":"s","claim_token":"c"})")
                                   << qint64(-1);
    QTest::newRow("no claim token") << QByteArray(R"({"video_guid":"g","library_id":"l","tus_endpoint":"https://v/t",)"
                                                  R"("authorization_signature":"s"})")
                                    << qint64(-1);
}

void TestVideoUploadTexts::grantFromBeginReply() {
    QFETCH(QByteArray, reply);
    QFETCH(qint64, expire);
    const auto object = DirectUploadReply::parseObject(reply);
    QVERIFY(object.ok());
    const auto grant = DirectUploadReply::grantFrom(*object.value);
    if (expire < 0) {
        QVERIFY(!grant.ok());
        QCOMPARE(grant.error.description, "Unexpected response from Quibra.");
        return;
    }
    QVERIFY(grant.ok());
    QCOMPARE(grant.value->expire, expire);
    QCOMPARE(grant.value->videoGuid, "g");
    QCOMPARE(grant.value->claimToken, "c");
}

void TestVideoUploadTexts::serviceReplies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("result");  // the link, or "error: <description>"
    QTest::newRow("link") << QByteArray(R"({"video_url":"https://v.example/v/abc"})") << "https://v.example/v/abc";
    QTest::newRow("status error, no message") << QByteArray(R"({"status":"error"})") << "error: Upload failed.";
    QTest::newRow("status error, message")
        << QByteArray(R"({"status":"error","message":"Over quota."})") << "error: Over quota.";
    QTest::newRow("no video_url") << QByteArray(R"({"status":"success"})") << "error: Unexpected response from Quibra.";
    QTest::newRow("javascript link") << QByteArray(R"x({"video_url":"javascript:alert(1)"})x")
                                     << "error: Unexpected response from Quibra.";
    QTest::newRow("file link") << QByteArray(R"({"video_url":"file:///etc/passwd"})")
                               << "error: Unexpected response from Quibra.";
    QTest::newRow("array") << QByteArray("[]") << "error: Unexpected response from Quibra.";
    QTest::newRow("empty") << QByteArray() << "error: Unexpected response from Quibra.";
}

void TestVideoUploadTexts::serviceReplies() {
    QFETCH(QByteArray, body);
    QFETCH(QString, result);
    const auto object = DirectUploadReply::parseObject(body);
    const auto link =
        object.ok() ? DirectUploadReply::videoLinkFrom(*object.value) : CloudResult<QString>::failure(object.error);
    QCOMPARE(link.ok() ? *link.value : "error: " + link.error.description, result);
}

void TestVideoUploadTexts::locationResolution_data() {
    QTest::addColumn<QByteArray>("location");
    QTest::addColumn<QString>("url");  // empty: missingLocation
    QTest::newRow("bare path") << QByteArray("/tus/files/abc") << "https://v.example/tus/files/abc";
    QTest::newRow("absolute") << QByteArray("https://up.example/files/abc") << "https://up.example/files/abc";
    QTest::newRow("loopback http") << QByteArray("http://127.0.0.1:8080/f/1") << "http://127.0.0.1:8080/f/1";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("plain http elsewhere") << QByteArray("http://evil.example/f/1") << "";
    QTest::newRow("other scheme") << QByteArray("ftp://v.example/f/1") << "";
}

void TestVideoUploadTexts::locationResolution() {
    QFETCH(QByteArray, location);
    QFETCH(QString, url);
    const auto resolved = TusUploader::resolveLocation(location, QUrl("https://v.example/tus/files"));
    QCOMPARE(resolved ? resolved->toString() : QString(), url);
}

void TestVideoUploadTexts::offsetHeaders() {
    QCOMPARE(TusUploader::parseOffset(QByteArray("16777216")), qint64(16777216));
    QCOMPARE(TusUploader::parseOffset(QByteArray("+5")), qint64(5));
    QCOMPARE(TusUploader::parseOffset(QByteArray("-5")), qint64(-5));
    QVERIFY(!TusUploader::parseOffset(std::nullopt));
    QVERIFY(!TusUploader::parseOffset(QByteArray("")));
    QVERIFY(!TusUploader::parseOffset(QByteArray("12ab")));
    QVERIFY(!TusUploader::parseOffset(QByteArray("99999999999999999999999")));
}

void TestVideoUploadTexts::uploadMetadata() {
    const QByteArray mp4 = "filetype " + QByteArray("video/mp4").toBase64();
    const QByteArray mov = "filetype " + QByteArray("video/quicktime").toBase64();
    const QByteArray title = ",title " + QString("Démo ✓").toUtf8().toBase64();
    QCOMPARE(TusUploader::uploadMetadata("/v/a.MOV", "Démo ✓"), mov + title);
    QCOMPARE(TusUploader::uploadMetadata("/v/a.m4v", "Démo ✓"), mp4 + title);
    QCOMPARE(TusUploader::uploadMetadata("/v/noext", "Démo ✓"), mp4 + title);
}

void TestVideoUploadTexts::statusBodyIsEncoded() {
    QCOMPARE(VideoProcessingMonitor::statusBody("abc-123"), QByteArray("unique_id=abc-123"));
    QCOMPARE(VideoProcessingMonitor::statusBody("a&apikey=x"), QByteArray("unique_id=a%26apikey%3Dx"));
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestVideoUploadTexts)
#include "tst_video_upload_texts.moc"
