// The metadata sync queue: replacement of pending jobs, the order and back-off
// of sends, pausing without a key, the job file (damaged files, permissions)
// on a clock moved by hand; and, against the fake web service, jobs that
// survive a killed process and go out once a key is set.

#include "FakeService.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "cloud/CloudManager.h"
#include "cloud/MetadataSyncManager.h"
#include "cloud/UploadCenter.h"
#include "core/ServiceConfig.h"
#include "testing/FakeScheduler.h"
#include "testing/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Keeps each post until the test answers it.
class FakePoster : public FormPoster {
public:
    // One request held back, with the callback that the sender waits for.
    struct Post {
        QString url;
        FormEncoding::Fields fields;
        Completion completion;
        // Returns the first field of that name. A missing field gives an empty string, just as an
        // empty one does, so tests that care about the difference compare the whole field list.
        QString field(const QString &name) const {
            for (const auto &[k, v] : fields)
                if (k == name) return v;
            return {};
        }
    };
    // Only stores the request. The completion is not run here, so the post counts as in flight
    // until the test calls answer.
    void postForm(const QString &url, const FormEncoding::Fields &fields, Completion completion) override {
        posts.push_back({url, fields, std::move(completion)});
    }
    // Answers the oldest post; no error means success. There must be one, as front on an empty
    // vector is undefined. The post is moved out and erased before its completion runs, because
    // the completion may lead to another postForm, which would change the vector under it.
    void answer(std::optional<CloudError> error = std::nullopt) {
        Post post = std::move(posts.front());
        posts.erase(posts.begin());
        post.completion(std::move(error));
    }
    // Unanswered posts, oldest first. Tests read its size as the number of posts in flight.
    std::vector<Post> posts;
};

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-03-01T10:00:00Z"), Qt::ISODate);

// Returns the permission bits without the file type, or -1 when stat fails, which matches no
// expected mode.
int modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Reads the jobs as they are on disk. A missing file and one that holds no array both give an
// empty array, so a size of 0 alone does not prove that the file exists.
QJsonArray fileJobs(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

}  // namespace

// Most tests drive a manager through Fixture, where time and answers move only when the test says
// so: enqueue or resume, settle, look at the held post, answer it, settle again. The last test
// puts a real CloudManager and real timers in their place.
class TestMetadataSync : public QObject {
    Q_OBJECT

    struct Fixture {
        // The manager's time of day and its wake-ups both come from the one FakeScheduler, so
        // advancing it moves them together. The clock callback holds this, so a Fixture must stay
        // where it was built.
        explicit Fixture(const QString &dir, const QString &base = QStringLiteral("https://quibra.example"))
            : config(base, QString()), manager(poster, config, clock, dir) {
            manager.setClock([this] { return kStart.addMSecs(clock.nowMs); });
        }
        // Runs the due wake-ups and the queued replies.
        void settle() {
            // Wake-ups that are due run first, as they may post or queue a reply. The events are
            // processed twice because handling one may queue another, and the last advance runs
            // wake-ups that were set meanwhile. Time itself does not move.
            clock.advance(0);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            clock.advance(0);
        }
        void advance(qint64 ms) {
            clock.advance(ms);
            settle();
        }
        // Members are built in this order and destroyed in reverse. The manager is given the other
        // three, so it must stay last.
        FakeScheduler clock;
        FakePoster poster;
        ServiceConfig config;
        MetadataSyncManager manager;
    };

    QTemporaryDir m_root;
    int m_dirs = 0;
    // Gives a new path on each call but creates nothing. Tests that put a job file there first
    // make the directory themselves; in the others that is left to the manager.
    QString freshDir() { return m_root.filePath(QStringLiteral("sync%1/MetadataSync").arg(++m_dirs)); }

private Q_SLOTS:
    void backOffTable() {
        // The index is the number of failed attempts. 0 and 1 both give 5 seconds, and from 6 on
        // the delay stays at 3600.
        const int expected[] = {5, 5, 30, 120, 600, 1800, 3600, 3600};
        for (int attempts = 0; attempts < 8; ++attempts)
            QCOMPARE(MetadataSyncManager::retryDelay(attempts).count(), expected[attempts]);
        // The ID is the last part of the link's path, and a slash at the end does not make it
        // empty.
        QCOMPARE(MetadataSyncManager::uniqueIDFromLink(QStringLiteral("https://q.example/s/abc123")),
                 QStringLiteral("abc123"));
        QCOMPARE(MetadataSyncManager::uniqueIDFromLink(QStringLiteral("https://q.example/v/xyz/")),
                 QStringLiteral("xyz"));
    }

    void formsPerKind() {
        Fixture f(freshDir());
        // The spaces and the line break around the key must be gone in the form that is sent.
        f.manager.enqueue(MetadataSyncManager::Kind::video, QStringLiteral("vid1"), QStringLiteral("T"),
                          QStringLiteral("D"), QStringLiteral(" key1 \n"));
        f.settle();
        QCOMPARE(f.poster.posts.size(), size_t(1));
        // This reference points into the vector of posts and is invalid once answer erases the
        // post, so all checks on it come before that.
        const auto &video = f.poster.posts.at(0);
        QCOMPARE(video.url, QStringLiteral("https://quibra.example/api/update_video_app.php"));
        QCOMPARE(video.fields, (FormEncoding::Fields{{QStringLiteral("apikey"), QStringLiteral("key1")},
                                                     {QStringLiteral("unique_id"), QStringLiteral("vid1")},
                                                     {QStringLiteral("title"), QStringLiteral("T")},
                                                     {QStringLiteral("description"), QStringLiteral("D")}}));
        f.poster.answer();
        f.settle();
        // An empty key does not clear the one given before: the form below still carries key1.
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s1"), QStringLiteral("T"), QString(),
                          QString());
        f.settle();
        const auto &snip = f.poster.posts.at(0);
        QCOMPARE(snip.url, QStringLiteral("https://quibra.example/api/save_snip.php"));
        // The list is compared with its order. An edit of a snip sends imageData too, but empty.
        QCOMPARE(snip.fields, (FormEncoding::Fields{{QStringLiteral("uniqueid"), QStringLiteral("s1")},
                                                    {QStringLiteral("apikey"), QStringLiteral("key1")},
                                                    {QStringLiteral("imageData"), QString()},
                                                    {QStringLiteral("title"), QStringLiteral("T")},
                                                    {QStringLiteral("description"), QString()}}));
    }

    void editsReplaceThePendingJob() {
        Fixture f(freshDir());
        // No key yet: both edits wait, and only the second remains.
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s1"), QStringLiteral("First"), QString(),
                          QString());
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s1"), QStringLiteral("Second"), QString(),
                          QString());
        // The same ID with another kind is another job, so this one stays beside the snip and two
        // remain.
        f.manager.enqueue(MetadataSyncManager::Kind::video, QStringLiteral("s1"), QStringLiteral("Video"), QString(),
                          QString());
        f.settle();
        QVERIFY(f.poster.posts.empty());
        QCOMPARE(f.manager.jobs().size(), size_t(2));
        QCOMPARE(f.manager.jobs().at(0).title, QStringLiteral("Second"));
        QCOMPARE(f.manager.jobs().at(0).attempts, 0);
        // Flush comes before the file is read, so that the comparison sees the jobs as they are
        // now.
        f.manager.flush();
        const QJsonArray stored = fileJobs(f.manager.filePath());
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Second"));
        // Only the owner may read the file or enter its directory.
        QCOMPARE(modeOf(f.manager.filePath()), 0600);
        QCOMPARE(modeOf(QFileInfo(f.manager.filePath()).path()), 0700);

        // With a key they go out in order of their times.
        f.manager.resume(QStringLiteral("key"));
        f.settle();
        // Both jobs are due, but the second waits until the first post is answered.
        QCOMPARE(f.poster.posts.size(), size_t(1));
        QCOMPARE(f.poster.posts.at(0).field(QStringLiteral("title")), QStringLiteral("Second"));
    }

    void editWhileInFlight() {
        Fixture f(freshDir());
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s1"), QStringLiteral("Old"), QString(),
                          QStringLiteral("key"));
        f.settle();
        QCOMPARE(f.poster.posts.size(), size_t(1));
        // The post for Old is still open, while the list already holds New in its place.
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s1"), QStringLiteral("New"), QString(),
                          QString());
        f.settle();
        QCOMPARE(f.poster.posts.size(), size_t(1));  // one post at a time
        // The old post fails: nothing is deferred, the new job goes next.
        f.poster.answer(CloudError::make(QStringLiteral("x")));
        f.settle();
        QCOMPARE(f.poster.posts.size(), size_t(1));
        QCOMPARE(f.poster.posts.at(0).field(QStringLiteral("title")), QStringLiteral("New"));
        // The failure belonged to the old job, so the new one starts with no attempts and was sent
        // without a delay.
        QCOMPARE(f.manager.jobs().at(0).attempts, 0);
        // Its success removes it.
        f.poster.answer();
        f.settle();
        QVERIFY(f.manager.jobs().empty());
        // An old success never removes a newer job.
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s2"), QStringLiteral("A"), QString(),
                          QString());
        f.settle();
        // B replaces A while the post for A is still unanswered. The success that follows must be
        // matched to the job that was sent, not just to the ID s2, or B would be lost unsent.
        f.manager.enqueue(MetadataSyncManager::Kind::snip, QStringLiteral("s2"), QStringLiteral("B"), QString(),
                          QString());
        f.poster.answer();
        f.settle();
        QCOMPARE(f.manager.jobs().size(), size_t(1));
        QCOMPARE(f.poster.posts.at(0).field(QStringLiteral("title")), QStringLiteral("B"));
    }

    void refusingServiceBacksOff() {
        // Declared before the fixture, so it captures from the manager's construction on and is
        // destroyed after it.
        LogCapture log;
        Fixture f(freshDir());
        f.manager.enqueue(MetadataSyncManager::Kind::video, QStringLiteral("v"), QStringLiteral("T"), QString(),
                          QStringLiteral("key"));
        f.settle();
        // Entry i is the wait after failure i + 1, so the table starts at the delay for one
        // attempt.
        const int delays[] = {5, 30, 120, 600, 1800, 3600, 3600};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(f.poster.posts.size(), size_t(1));
            f.poster.answer(CloudError::make(QStringLiteral("Server rejected the metadata update.")));
            f.settle();
            QCOMPARE(f.manager.jobs().at(0).attempts, i + 1);
            // The count must reach the file after each failure, or a restart would begin again
            // with short delays.
            f.manager.flush();
            QCOMPARE(fileJobs(f.manager.filePath()).at(0).toObject().value(QStringLiteral("attempts")).toInt(), i + 1);
            // Stops one millisecond before the job is due. After the second failure, for example,
            // nothing may go out at 29999 ms, and the post must be there at 30000 ms.
            f.advance(delays[i] * 1000 - 1);
            QVERIFY2(f.poster.posts.empty(), qPrintable(QString::number(i)));
            f.advance(1);
        }
        // Seven failures have been answered, and this is the eighth post, which is let through.
        QCOMPARE(f.poster.posts.size(), size_t(1));
        // The log line carries CloudManager:0 and the number of pending jobs. The text of the
        // error must not appear in the log, as the last check of this test makes sure.
        QVERIFY(log.contains(QStringLiteral("metadata sync deferred — CloudManager:0, 1 pending")));
        f.poster.answer();
        f.settle();
        QVERIFY(log.contains(QStringLiteral("metadata sync completed — 0 pending")));
        QVERIFY(!log.contains(QStringLiteral("Server rejected")));
    }

    void dueJobsGoEarliestFirst() {
        const QString dir = freshDir();
        QDir().mkpath(dir);
        // Builds a job with all the keys of the file format; only the ID, the unique ID and the
        // time differ.
        auto job = [](const char *id, const char *uid, double next) {
            return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)},
                               {QStringLiteral("kind"), QStringLiteral("snip")},
                               {QStringLiteral("uniqueID"), QString::fromLatin1(uid)},
                               {QStringLiteral("title"), QStringLiteral("t")},
                               {QStringLiteral("description"), QString()},
                               {QStringLiteral("attempts"), 0},
                               {QStringLiteral("nextAttempt"), next}};
        };
        // Times in the file are seconds from a zero that lies 978307200 seconds after the Unix
        // epoch, so kStart is moved to that scale before the offsets are added.
        const double base = kStart.toSecsSinceEpoch() - 978307200.0;
        QFile file(dir + QStringLiteral("/pending.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file order differs from the time order on purpose. Two jobs share the time base + 1,
        // and of these the one that stands first in the file must go first.
        file.write(QJsonDocument(QJsonArray{job("00000000-0000-0000-0000-00000000000A", "late", base + 5),
                                            job("00000000-0000-0000-0000-00000000000B", "second", base + 1),
                                            job("00000000-0000-0000-0000-00000000000C", "third", base + 1),
                                            job("00000000-0000-0000-0000-00000000000D", "future", base + 60)})
                       .toJson(QJsonDocument::Compact));
        file.close();
        Fixture f(dir);
        QCOMPARE(f.manager.jobs().size(), size_t(4));
        // At 6 seconds the jobs at 1, 1 and 5 seconds are due, and the one at 60 is not.
        f.advance(6000);  // nothing goes out without a key
        QVERIFY(f.poster.posts.empty());
        f.manager.resume(QStringLiteral("key"));
        QStringList order;
        // Each answer frees the way for the next job, so the loop sees the posts one by one in the
        // order of sending.
        for (int i = 0; i < 3; ++i) {
            f.settle();
            QCOMPARE(f.poster.posts.size(), size_t(1));
            order << f.poster.posts.at(0).field(QStringLiteral("uniqueid"));
            f.poster.answer();
        }
        QCOMPARE(order, QStringList({QStringLiteral("second"), QStringLiteral("third"), QStringLiteral("late")}));
        // The later job waits for its time.
        f.settle();
        QVERIFY(f.poster.posts.empty());
        // The clock stands at 6000 ms, so this brings it to 59999, one millisecond short of the
        // last job's time.
        f.advance(60000 - 6000 - 1);
        QVERIFY(f.poster.posts.empty());
        f.advance(1);
        QCOMPARE(f.poster.posts.size(), size_t(1));
    }

    // One bad job costs that job only; the damaged file is kept aside first.
    void damagedFileKeepsTheReadableJobs() {
        const QString dir = freshDir();
        QDir().mkpath(dir);
        // Only the first job is readable: the second lacks attempts and the third has an unknown
        // kind. The time 1.5 is long past, but without a key nothing is sent.
        const QByteArray text =
            "[{\"id\":\"00000000-0000-0000-0000-000000000001\",\"kind\":\"snip\",\"uniqueID\":\"good\",\"title\":\"t\","
            "\"description\":\"\",\"attempts\":2,\"nextAttempt\":1.5},"
            "{\"id\":\"00000000-0000-0000-0000-000000000002\",\"kind\":\"snip\",\"uniqueID\":\"noAttempts\",\"title\":"
            "\"t\","
            "\"description\":\"\",\"nextAttempt\":1.5},"
            "{\"id\":\"00000000-0000-0000-0000-000000000003\",\"kind\":\"audio\",\"uniqueID\":\"badKind\",\"title\":"
            "\"t\","
            "\"description\":\"\",\"attempts\":0,\"nextAttempt\":1.5}]";
        QFile file(dir + QStringLiteral("/pending.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        Fixture f(dir);
        // The jobs are read from the file during construction, so they can be checked without
        // settling.
        QCOMPARE(f.manager.jobs().size(), size_t(1));
        QCOMPARE(f.manager.jobs().at(0).uniqueID, QStringLiteral("good"));
        QCOMPARE(f.manager.jobs().at(0).attempts, 2);
        f.manager.flush();
        // The suffix of the copy varies, so it is searched for by pattern.
        const QStringList aside =
            QDir(dir).entryList({QStringLiteral("pending.json.unreadable-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(dir).filePath(aside.at(0)));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The copy must hold the bytes as they were, including the two jobs that were dropped, as
        // the job file itself now has only the good one.
        QCOMPARE(kept.readAll(), text);
        QCOMPARE(fileJobs(f.manager.filePath()).size(), 1);

        // Not an array at all: set aside, start empty.
        const QString other = freshDir();
        QDir().mkpath(other);
        QFile garbage(other + QStringLiteral("/pending.json"));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("{\"not\":\"jobs\"}");
        garbage.close();
        Fixture g(other);
        QVERIFY(g.manager.jobs().empty());
        // There is no flush before this check: the copy must exist as soon as the manager is
        // built.
        QCOMPARE(QDir(other).entryList({QStringLiteral("pending.json.unreadable-*")}, QDir::Files).size(), 1);
    }

    void recordsWithoutLinksAreNotQueued() {
        Fixture f(freshDir());
        CaptureHistoryRecord record;
        record.title = QStringLiteral("Chart");
        // The record has no remote URL yet, so there is no unique ID to send and the call queues
        // nothing, even with a key.
        f.manager.enqueueRecord(record, QStringLiteral("key"));
        QVERIFY(f.manager.jobs().empty());
        record.remoteURL = QStringLiteral("https://q.example/s/abc");
        record.caption = QStringLiteral("About");
        f.manager.enqueueRecord(record, QStringLiteral("key"));
        // Until here the record had its default kind, which is queued as a snip.
        record.kind = CaptureHistoryKind::video;
        record.remoteURL = QStringLiteral("https://q.example/v/vid");
        // A record without a caption gives an empty description, not a skipped job.
        record.caption.reset();
        f.manager.enqueueRecord(record, QStringLiteral("key"));
        QCOMPARE(f.manager.jobs().size(), size_t(2));
        QCOMPARE(f.manager.jobs().at(0).replacementKey(), QStringLiteral("snip:abc"));
        QCOMPARE(f.manager.jobs().at(0).description, QStringLiteral("About"));
        QCOMPARE(f.manager.jobs().at(1).replacementKey(), QStringLiteral("video:vid"));
        QCOMPARE(f.manager.jobs().at(1).description, QString());
    }

    // Jobs left by a process that was killed go out, to the real service,
    // once the next run knows a key.
    void jobsSurviveAKillAndGoOutWithAKey() {
        FakeService service;
        // Fails instead of skipping, so that a run without the service cannot pass unnoticed.
        if (!service.available()) QFAIL("the fake web service is not running (run the tests in scripts/test-session)");
        const QString dir = freshDir();
        QProcess helper;
        helper.start(QStringLiteral(QUIBRA_SYNC_HELPER),
                     {dir, service.url, QStringLiteral("snipA"), QStringLiteral("snipB")});
        QVERIFY(helper.waitForStarted());
        QVERIFY(helper.waitForReadyRead(10000));
        // The kill must wait for this line, as the test relies on both jobs being in the file by
        // then.
        QCOMPARE(helper.readLine().trimmed(), QByteArray("ready"));
        helper.kill();  // SIGKILL: no destructor runs
        QVERIFY(helper.waitForFinished());

        // A key of its own lets the test arm answers and read back requests for this run alone.
        const QString key = FakeService::newScope();
        // The 503 answers one request only; the next send with the same key gets through.
        QVERIFY(service.arm(key, QStringLiteral("/api/save_snip.php"),
                            {{QStringLiteral("status"), 503}, {QStringLiteral("body"), QStringLiteral("busy")}}));
        ServiceConfig config(service.url, service.secret);
        FakeScheduler clock;
        UploadCenter center(clock);
        CloudManager cloud(config, center, m_root.path());
        TimerTaskScheduler timers;
        MetadataSyncManager manager(cloud, config, timers, dir);
        // The wake-ups run on real timers here, but the time that decides which job is due is this
        // variable, moved by hand.
        QDateTime now = QDateTime::currentDateTimeUtc();
        manager.setClock([&now] { return now; });
        QCOMPARE(manager.jobs().size(), size_t(2));
        // The spy is connected before resume, so that no finished send is missed.
        QSignalSpy finished(&manager, &MetadataSyncManager::sendFinished);
        manager.resume(key);
        // The first send meets a busy service and is deferred; the second goes out.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 20000);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(finished.at(1).at(0).toBool(), true);
        QCOMPARE(manager.jobs().size(), size_t(1));
        QCOMPARE(manager.jobs().at(0).uniqueID, QStringLiteral("snipA"));
        // Five seconds later by the clock, the deferred one goes too.
        now = now.addSecs(6);
        // Six seconds is past the 5 that a first failure costs. Changing now alone wakes nothing,
        // so resume is called again.
        manager.resume(key);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 3, 20000);
        QVERIFY(manager.jobs().empty());
        manager.flush();
        QCOMPARE(fileJobs(manager.filePath()).size(), 0);

        const QJsonArray sent = service.requests(key);
        // The three are snipA refused, snipB accepted and snipA again.
        QCOMPARE(sent.size(), 3);
        const QJsonObject last = sent.at(2).toObject().value(QStringLiteral("fields")).toObject();
        QCOMPARE(last.value(QStringLiteral("uniqueid")).toString(), QStringLiteral("snipA"));
        // This title was set by the killed process, so the job came through the file with its text
        // and not just its ID.
        QCOMPARE(last.value(QStringLiteral("title")).toString(), QStringLiteral("Title snipA"));
        QCOMPARE(last.value(QStringLiteral("apikey")).toString(), key);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMetadataSync)
#include "tst_metadata_sync.moc"
