// The upload side's readers of stored values and service replies, given
// values nested far deeper than any real one (a hand-edited or damaged
// settings file, a hostile server): each reads as "nothing there" for the
// damaged part and keeps the rest, and none exhausts the stack.
#include "cloud/DirectUploadReply.h"
#include "cloud/FailedVideoUpload.h"
#include "cloud/MetadataSyncJob.h"
#include "cloud/ResumePointStore.h"
#include "cloud/ServiceReply.h"
#include "cloud/VideoProcessingMonitor.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 100,000 levels: far past any stack frame budget of a recursive reader.
QByteArray nested(int depth = 100000) {
    // The brackets balance, so nothing but the depth is unusual about the text: nested(3) gives
    // [[[]]], and the default gives 200,000 bytes.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// One whole entry as the store keeps it. The tests look for its "g" and 7 to prove that it came
// through beside a damaged neighbour.
const QByteArray kPoint =
    R"({"uploadURL":"https://video.example/tus/files/1","videoGuid":"g","claimToken":"t","totalBytes":7})";

}  // namespace

class TestUploadReaders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void nestedResumePointKeepsTheOthers();
    void nestedStoredLists();
    void nestedReplies_data();
    void nestedReplies();
};

void TestUploadReaders::nestedResumePointKeepsTheOthers() {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("Quibra.conf"), QSettings::IniFormat);
    // The nested value sits under a path of its own, after the good entry, so the reader meets
    // both inside one object.
    const QByteArray value = "{\"/v/take.mp4\":" + kPoint + ",\"/v/bad.mp4\":" + nested() + "}";
    settings.setValue(QLatin1String(ResumePointStore::kKey), QString::fromLatin1(value));
    settings.sync();

    QSettings reread(settings.fileName(), QSettings::IniFormat);
    ResumePointStore store(reread);
    QVERIFY(!store.point("/v/bad.mp4"));
    const auto kept = store.point("/v/take.mp4");
    QVERIFY(kept);
    QCOMPARE(kept->videoGuid, "g");
    QCOMPARE(kept->totalBytes, 7);
    // A new point is added beside the good one; the damaged entry goes.
    store.setPoint("/v/new.mp4", TusResumePoint{"https://video.example/tus/files/2", "g2", "t2", 9});
    // Compares the whole optional, so a change in any compared field of the untouched entry shows,
    // not just in its guid.
    QCOMPARE(store.point("/v/take.mp4"), kept);
    QCOMPARE(store.point("/v/new.mp4")->videoGuid, "g2");
    // The damaged value starts with "[[" and the other entries have no such text, so its absence
    // shows that the write dropped the entry and did not just skip it on reading.
    QVERIFY(!reread.value(QLatin1String(ResumePointStore::kKey)).toString().contains("[["));

    // The whole value nested: no point, and storing one works.
    reread.setValue(QLatin1String(ResumePointStore::kKey), QString::fromLatin1(nested()));
    QVERIFY(!store.point("/v/take.mp4"));
    // kept is a copy taken earlier, so it is still whole although the stored value it came from
    // has just been overwritten.
    store.setPoint("/v/take.mp4", *kept);
    QCOMPARE(store.point("/v/take.mp4"), kept);
    QVERIFY(!TusResumePoint::fromJson(nested()));
}

void TestUploadReaders::nestedStoredLists() {
    const FailedVideoUpload entry{QUuid::createUuid(),
                                  "/v/a.mp4",
                                  "a.mp4",
                                  "1080p",
                                  60,
                                  42,
                                  "Upload failed.",
                                  QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    QString list = FailedVideoUpload::encodeList({entry});
    // Index 1 is just behind the list's opening bracket, which gives [nested,entry]. With the
    // damaged element first, a reader that stopped at it would return an empty list.
    list.insert(1, QString::fromLatin1(nested()) + ",");
    QCOMPARE(FailedVideoUpload::decodeList(list), std::vector<FailedVideoUpload>{entry});

    const MetadataSyncJob job{QUuid::createUuid(),
                              MetadataSyncJob::Kind::video,
                              "abc",
                              "Title",
                              "",
                              0,
                              QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)};
    QByteArray jobs = MetadataSyncFile::encode({job});
    jobs.insert(1, nested() + ",");
    const auto decoded = MetadataSyncFile::decode(jobs);
    QCOMPARE(decoded.jobs, std::vector<MetadataSyncJob>{job});
    // The damaged element counts once, however many levels it has.
    QCOMPARE(decoded.damaged, 1);
}

void TestUploadReaders::nestedReplies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("nested array") << nested();
    QTest::newRow("nested in a member") << "{\"success\":true,\"url\":" + nested() + "}";
    // Unlike the rows above, this is malformed as well as deep: a brace must be followed by a key
    // or a closing brace, and none is ever closed.
    QTest::newRow("open brackets only") << QByteArray(200000, '{');
}

void TestUploadReaders::nestedReplies() {
    QFETCH(QByteArray, body);
    // The status is 200, so the missing link can only come from the body.
    const auto snip = ServiceReply::parseSnip(body, 200, QUrl("https://quibra.example"));
    QVERIFY(!snip.link);
    QVERIFY(!snip.error.description.isEmpty());
    QVERIFY(ServiceReply::parseForm(body).has_value());
    const auto object = DirectUploadReply::parseObject(body);
    QVERIFY(!object.ok());
    QCOMPARE(object.error.description, "Unexpected response from Quibra.");
    QVERIFY(!VideoProcessingMonitor::parseStatusReply(200, body));
    // A 404 whose body is a JSON object is a real answer to the monitor, so a body too deep to
    // read must not pass for one.
    QVERIFY(!VideoProcessingMonitor::parseStatusReply(404, body));
}

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestUploadReaders)
#include "tst_upload_readers.moc"
