#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/BackgroundWarmUp.h"
#include "support/BoundedJson.h"
#include "support/IdleMemoryTrim.h"
#include "support/JsonAdapters.h"
#include "support/Numeric.h"
#include "support/Observe.h"
#include "support/RegularFile.h"
#include "support/SerialQueue.h"
#include "support/WarmBlocks.h"

#include <QFileInfo>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <climits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

class Emitter : public QObject {
    Q_OBJECT
public:
    int value = 0;
    void set(int v) {
        value = v;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();
};

// JSON written with single quotes (moc cannot read raw strings holding
// unbalanced brackets).
QByteArray j(const char *text) {
    return QByteArray(text).replace('\'', '"');
}

class TestSupport : public QObject {
    Q_OBJECT

private:
    static int modeOf(const QString &path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    }

private Q_SLOTS:
    void atomicWriteReplacesWholeFileWithPrivateMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("index.json");
        QVERIFY(AtomicFile::write(path, "first"));
        QVERIFY(AtomicFile::write(path, "second, longer"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("second, longer"));
        QCOMPARE(modeOf(path), 0600);
        // No temporary files are left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void atomicWriteIntoMissingFolderFailsWithReason() {
        QTemporaryDir dir;
        const auto result = AtomicFile::write(dir.filePath("missing/x.json"), "x");
        QVERIFY(!result.ok);
        QCOMPARE(result.errorCode, ENOENT);
        QVERIFY(!result.description.isEmpty());
    }

    void exclusiveCreateNeverOverwrites() {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.png");
        QVERIFY(AtomicFile::createExclusive(path, "one"));
        const auto second = AtomicFile::createExclusive(path, "two");
        QVERIFY(!second.ok);
        QCOMPARE(second.errorCode, EEXIST);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("one"));
        QCOMPARE(AtomicFile::uniquePath(dir.path(), "a", "png"), dir.filePath("a 2.png"));
    }

    // A file given as many ranges (more than one gathering write takes,
    // empty ones among them) lands whole and in order.
    void exclusiveCreateGathersRanges() {
        auto owner = std::make_shared<QByteArray>();
        for (int i = 0; i < 3000; ++i) owner->append(QByteArray::number(i)).append(i % 7 == 0 ? "" : ",");
        QList<QByteArrayView> ranges;
        qsizetype at = 0;
        for (int i = 0; at < owner->size(); ++i) {
            const qsizetype length = std::min<qsizetype>(i % 5, owner->size() - at);  // 0–4 bytes
            ranges.append(QByteArrayView(owner->constData() + at, length));
            at += length;
        }
        QVERIFY(ranges.size() > 2 * IOV_MAX);
        const GatheredBytes gathered(owner, ranges);
        QCOMPARE(gathered.size(), owner->size());
        QCOMPARE(gathered.joined(), *owner);
        QTemporaryDir dir;
        const QString path = dir.filePath("gathered.txt");
        QVERIFY(AtomicFile::createExclusive(path, gathered));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), *owner);
    }

    void setAsideKeepsTheBytes() {
        QTemporaryDir dir;
        const QString path = dir.filePath("history.json");
        QVERIFY(AtomicFile::write(path, "garbage"));
        const QString aside = AtomicFile::setAside(path);
        QVERIFY(!aside.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(aside.startsWith(path + ".unreadable-"));
        QVERIFY(AtomicFile::write(path, "again"));
        const QString second = AtomicFile::setAside(path);
        QVERIFY(!second.isEmpty());
        QVERIFY(second != aside);
        QVERIFY(QFileInfo::exists(aside));
    }

    void isInside_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("inside");
        QTest::newRow("child") << "/v/Media/a.png"
                               << "/v/Media" << true;
        QTest::newRow("sibling prefix") << "/v/Media2/a.png"
                                        << "/v/Media" << false;
        QTest::newRow("same") << "/v/Media"
                              << "/v/Media" << false;
        QTest::newRow("dotdot escape") << "/v/Media/../Other/a.png"
                                       << "/v/Media" << false;
        QTest::newRow("trailing slash dir") << "/v/Media/a.png"
                                            << "/v/Media/" << true;
        QTest::newRow("empty") << ""
                               << "/v/Media" << false;
    }
    void isInside() {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QFETCH(bool, inside);
        QCOMPARE(AppPaths::isInside(path, dir), inside);
    }

    // A folder built on an empty base is the root or relative: never made
    // private (narrowing the root to 0700 locks every other user out).
    void privateDirCandidates_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("app folder") << "/home/u/.local/share/Quibra/Logs" << true;
        QTest::newRow("root") << "/" << false;
        QTest::newRow("root, dotted") << "/tmp/.." << false;
        QTest::newRow("root, doubled") << "//" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("relative") << "Logs" << false;
    }
    void privateDirCandidates() {
        QFETCH(QString, path);
        QFETCH(bool, allowed);
        QCOMPARE(AppPaths::mayBePrivateDir(path), allowed);
        if (!allowed && !path.startsWith('/')) {
            // Refused without creating anything in the working folder.
            QVERIFY(!AppPaths::ensurePrivateDir(path));
            if (!path.isEmpty()) QVERIFY(!QFileInfo::exists(path));
        }
    }

    void privateTempDirIs0700() {
        const QString dir = AppPaths::privateTempDir();
        QVERIFY(!dir.isEmpty());
        QCOMPARE(modeOf(dir), 0700);
        QCOMPARE(dir, qEnvironmentVariable("XDG_RUNTIME_DIR") + "/quibra");
    }

    void serialQueueRunsInOrderAndDrainsOnDestruction() {
        std::vector<int> seen;
        {
            SerialQueue q("com.quibra.test");
            for (int i = 0; i < 1000; ++i) q.async([&seen, i] { seen.push_back(i); });
        }
        QCOMPARE(seen.size(), size_t(1000));
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        SerialQueue q("com.quibra.test2");
        std::atomic<bool> onWorker{false};
        q.sync([&] { onWorker = q.isCurrentThread(); });
        QVERIFY(onWorker);
    }

    // A queue holds no thread until work comes, and its worker ends after a
    // quiet spell; the next job starts another, in order after what came
    // before, at the queue's priority.
    void serialQueueWorkerStartsOnDemandAndEndsWhenQuiet() {
        using namespace std::chrono_literals;
        SerialQueue q("com.quibra.test3", SerialQueue::Priority::background, 50ms);
        QVERIFY(!q.hasWorker());
        q.drain();  // nothing queued: no worker is started for it
        QVERIFY(!q.hasWorker());
        std::vector<int> seen;
        std::vector<int> nice;
        const auto niceHere = [] { return ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))); };
        for (int round = 0; round < 2; ++round) {
            q.async([&, round] { seen.push_back(round); });
            q.sync([&] { nice.push_back(niceHere()); });
            QVERIFY(q.hasWorker());
            QTRY_VERIFY(!q.hasWorker());
        }
        QCOMPARE(seen, (std::vector<int>{0, 1}));
        QCOMPARE(nice, (std::vector<int>{10, 10}));
        // A job that queues another on its own queue keeps one worker going.
        std::atomic<int> chained{0};
        q.async([&] { q.async([&] { chained = 2; }); });
        QTRY_COMPARE(chained.load(), 2);
    }

    // Scratch blocks come back warm: a block given back serves the next
    // request that fits (not one more than twice smaller), and all go after
    // a quiet spell, not before.
    // Code after a warm-up runs on the main thread once the work is done,
    // never inside the call that asks while the work still runs; at once
    // when nothing is started or all is done; not at all when its context
    // went first.
    void backgroundWarmUpRunsWaitersAfterTheWork() {
        std::atomic<bool> release{false};
        std::atomic<QThread *> workedOn{nullptr};
        BackgroundWarmUp warmUp([&] {
            workedOn = QThread::currentThread();
            while (!release) QThread::msleep(1);
        });
        QStringList ran;
        warmUp.whenDone(this, [&] { ran << "before start"; });
        QCOMPARE(ran, QStringList{"before start"});

        warmUp.start();
        warmUp.start();  // once
        QVERIFY(warmUp.isStarted() && !warmUp.isDone());
        QObject stays;
        auto *goes = new QObject;
        warmUp.whenDone(&stays, [&] { ran << "waiting"; });
        warmUp.whenDone(goes, [&] { ran << "context gone"; });
        delete goes;
        // The event loop turns while the work is held.
        bool turned = false;
        QMetaObject::invokeMethod(
            this, [&] { turned = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(turned);
        QCOMPARE(ran, QStringList{"before start"});

        release = true;
        QTRY_VERIFY(warmUp.isDone());
        QVERIFY(workedOn.load() != QThread::currentThread());
        QCOMPARE(ran, (QStringList{"before start", "waiting"}));
        warmUp.whenDone(this, [&] { ran << "after"; });
        QCOMPARE(ran.last(), QStringLiteral("after"));
    }

    void warmBlocksAreReusedUntilQuiet() {
        using namespace std::chrono_literals;
        WarmBlocks blocks;
        void *big = blocks.take(1 << 20);
        QVERIFY(big);
        QCOMPARE(WarmBlocks::capacity(big), size_t(1 << 20));
        std::memset(big, 1, 1 << 20);
        blocks.give(big);
        QCOMPARE(blocks.keptBytes(), size_t(1 << 20));
        void *small = blocks.take(1000);
        QVERIFY(small != big);
        void *again = blocks.take(600 * 1024);
        QCOMPARE(again, big);
        blocks.give(again);
        blocks.give(small);
        const auto now = WarmBlocks::Clock::now();
        QVERIFY(!blocks.releaseIfQuiet(60s, now));
        QCOMPARE(blocks.keptBytes(), size_t(1 << 20) + 1000);
        QVERIFY(blocks.releaseIfQuiet(60s, now + 61s));
        QCOMPARE(blocks.keptBytes(), size_t(0));
    }

    void observeCallsOnceLaterThenOnEveryChange() {
        Emitter e;
        QObject context;
        QList<int> calls;
        observe(&e, &Emitter::changed, &context, [&] { calls << e.value; });
        QVERIFY(calls.isEmpty());  // never synchronously
        e.set(5);
        QVERIFY(calls.isEmpty());
        QTRY_COMPARE(calls.size(), 2);
        // Both calls read the state at the time they run.
        QCOMPARE(calls, (QList<int>{5, 5}));
        e.set(7);
        QTRY_COMPARE(calls.size(), 3);
        QCOMPARE(calls.last(), 7);
    }

    void strictJsonReaders() {
        const Json j = Json::parse(R"({"s":"x","n":2.5,"i":3,"b":true,"big":18446744073709551615})");
        QCOMPARE(JsonAdapters::readString(j, "s").value(), QString("x"));
        QVERIFY(!JsonAdapters::readString(j, "n"));
        QCOMPARE(JsonAdapters::readDouble(j, "i").value(), 3.0);
        QVERIFY(!JsonAdapters::readInt64(j, "n"));
        QVERIFY(!JsonAdapters::readInt64(j, "big"));
        QVERIFY(!JsonAdapters::readBool(j, "i"));
        QVERIFY(!JsonAdapters::readString(j, "missing"));
        Json bad = Json::object();
        bad["v"] = std::nan("");
        QVERIFY(!JsonAdapters::dumpChecked(bad));
        bad["v"] = 1.5;
        QCOMPARE(QString::fromStdString(*JsonAdapters::dumpChecked(bad)), QString(R"({"v":1.5})"));
    }

    void uuidAndDates() {
        QVERIFY(JsonAdapters::parseUuidStrict("3F2504E0-4F89-11D3-9A0C-0305E82C3301"));
        QVERIFY(!JsonAdapters::parseUuidStrict("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}"));
        QVERIFY(!JsonAdapters::parseUuidStrict("3F2504E0-4F89-11D3-9A0C-0305E82C330"));
        QVERIFY(!JsonAdapters::parseUuidStrict("../../etc/passwd-aaaaaaaaaaaaaaaaaaaaa"));
        // Latin-1 letters above 0x7F (a negative char) and digits of other
        // scripts are not hex digits.
        QVERIFY(!JsonAdapters::parseUuidStrict(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C330\u00e9")));
        QVERIFY(!JsonAdapters::parseUuidStrict(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C330\u0663")));
        QVERIFY(!JsonAdapters::parseUuidStrict(QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C330\uff21")));
        const auto date = JsonAdapters::fromReferenceSeconds(0);
        QCOMPARE(date->toUTC().toString(Qt::ISODate), QString("2001-01-01T00:00:00Z"));
        QCOMPARE(JsonAdapters::toReferenceSeconds(*date), 0.0);
        QVERIFY(!JsonAdapters::fromReferenceSeconds(std::numeric_limits<double>::infinity()));
    }

    void numericConversionsAreTotal() {
        QCOMPARE(toIntClamped(std::nan("")), 0);
        QCOMPARE(toIntClamped(1e300), std::numeric_limits<int>::max());
        QCOMPARE(toIntClamped(-2.5), -3);
        QVERIFY(!roundedInt64(std::numeric_limits<double>::infinity()));
        QVERIFY(!roundedInt64(9.3e18));
        QCOMPARE(*roundedInt64(2.5), int64_t(3));
    }

    void boundedParse_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("parses");
        QTest::newRow("scalar") << QByteArray("12") << 0 << true;
        QTest::newRow("flat") << j("{'a':[1,2],'b':{}}") << 2 << true;
        QTest::newRow("brackets in strings") << j("['[[[{{{\\']]]']") << 1 << true;
        QTest::newRow("at the bound") << QByteArray(BoundedJson::kMaxDepth, '[') +
                                             QByteArray(BoundedJson::kMaxDepth, ']')
                                      << BoundedJson::kMaxDepth << true;
        QTest::newRow("one past") << QByteArray(BoundedJson::kMaxDepth + 1, '[') +
                                         QByteArray(BoundedJson::kMaxDepth + 1, ']')
                                  << BoundedJson::kMaxDepth + 1 << false;
        QTest::newRow("50,000 deep") << QByteArray(50000, '{') << BoundedJson::kMaxDepth + 1 << false;
    }
    void boundedParse() {
        QFETCH(QByteArray, text);
        QFETCH(int, depth);
        QFETCH(bool, parses);
        QCOMPARE(BoundedJson::nestingDepth(std::string_view(text.constData(), size_t(text.size()))), depth);
        QCOMPARE(!BoundedJson::parse(text).is_discarded(), parses);
    }

    // Each element of a damaged array on its own: what the index salvage relies on.
    void arrayElements_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("elements");
        QTest::addColumn<bool>("isArray");
        QTest::addColumn<bool>("closed");
        const QStringList none;
        QTest::newRow("empty") << QByteArray(" [ ] ") << none << true << true;
        QTest::newRow("not an array") << j("{'a':[1]}") << none << false << false;
        QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[1]") << QStringList{"1"} << true << true;
        QTest::newRow("nested commas") << j("[ {'a':[1,2]} , 'x,]' ,[3]]")
                                       << QStringList{QString::fromLatin1(j("{'a':[1,2]}")),
                                                      QString::fromLatin1(j("'x,]'")), "[3]"}
                                       << true << true;
        QTest::newRow("bad element in between")
            << j("[{'a':NaN},{'b':1}]")
            << QStringList{QString::fromLatin1(j("{'a':NaN}")), QString::fromLatin1(j("{'b':1}"))} << true << true;
        QTest::newRow("empty slots") << QByteArray("[1,,2,]") << QStringList{"1", "", "2", ""} << true << true;
        QTest::newRow("cut inside an element")
            << j("[{'a':1},{'b':") << QStringList{QString::fromLatin1(j("{'a':1}"))} << true << false;
        QTest::newRow("cut after an element")
            << j("[{'a':1},{'b':2}")
            << QStringList{QString::fromLatin1(j("{'a':1}")), QString::fromLatin1(j("{'b':2}"))} << true << false;
        QTest::newRow("cut in a number") << QByteArray("[1,23") << QStringList{"1"} << true << false;
        QTest::newRow("trailing bytes") << QByteArray("[1] x") << QStringList{"1"} << true << false;
        QTest::newRow("unterminated string")
            << j("[{'a':1},'abc") << QStringList{QString::fromLatin1(j("{'a':1}"))} << true << false;
    }
    void arrayElements() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, elements);
        QFETCH(bool, isArray);
        QFETCH(bool, closed);
        QStringList seen;
        const auto scan = BoundedJson::forEachArrayElement(
            std::string_view(text.constData(), size_t(text.size())), [&](std::string_view element, bool tooDeep) {
                QVERIFY(!tooDeep);
                seen << QString::fromUtf8(element.data(), qsizetype(element.size()));
            });
        QCOMPARE(seen, elements);
        QCOMPARE(scan.isArray, isArray);
        QCOMPARE(scan.closed, closed);
    }

    void arrayElementTooDeep() {
        const QByteArray text = "[1," + QByteArray(300, '[') + QByteArray(300, ']') + ",2]";
        QList<bool> deep;
        BoundedJson::forEachArrayElement(std::string_view(text.constData(), size_t(text.size())),
                                         [&](std::string_view, bool tooDeep) { deep << tooDeep; });
        QCOMPARE(deep, (QList<bool>{false, true, false}));
    }

    // Only regular files are opened; nothing here may block or read forever.
    void regularFileRefusesOtherKinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::newRow("regular") << "regular" << int(RegularFile::Status::ok);
        QTest::newRow("missing") << "missing" << int(RegularFile::Status::missing);
        QTest::newRow("dangling symlink") << "dangling" << int(RegularFile::Status::missing);
        QTest::newRow("fifo") << "fifo" << int(RegularFile::Status::notRegular);
        QTest::newRow("symlink to /dev/zero") << "zero" << int(RegularFile::Status::notRegular);
        QTest::newRow("folder") << "folder" << int(RegularFile::Status::notRegular);
        QTest::newRow("too large") << "large" << int(RegularFile::Status::tooLarge);
    }
    // A burst of work is followed by one trim once it has been quiet, and a
    // late one; work in between starts the quiet period again.
    void idleTrimWaitsForQuietThenTrimsLate() {
        QList<QByteArray> trims;
        QByteArray phase = "first";
        IdleMemoryTrim trim(
            nullptr, [&] { trims << phase; }, 100, 300);
        trim.workDone();
        trim.workDone();
        QVERIFY(trims.isEmpty());
        QTRY_COMPARE(trims.size(), 1);
        phase = "late";
        QTRY_COMPARE(trims, QList<QByteArray>({"first", "late"}));
        // Work before the late trim cancels it: one quiet trim, then the late one.
        trims.clear();
        phase = "quiet";
        trim.workDone();
        QTRY_COMPARE(trims.size(), 1);
        phase = "again";
        trim.workDone();
        QTRY_COMPARE(trims.size(), 2);
        phase = "last";
        QTRY_COMPARE(trims, QList<QByteArray>({"quiet", "again", "last"}));
    }

    // The quiet after launch ends with the settled trim (which also gives
    // back code pages), the quiet after other work with the plain one; the
    // late trim is always the settled one.
    void idleTrimAfterLaunchIsSettled() {
        QList<QByteArray> trims;
        IdleMemoryTrim trim(
            nullptr, [&] { trims << "plain"; }, 100, 300, 600'000, [&] { trims << "settled"; });
        trim.launchDone();
        QTRY_COMPARE(trims, QList<QByteArray>({"settled", "settled"}));
        trims.clear();
        trim.workDone();
        QTRY_COMPARE(trims, QList<QByteArray>({"plain", "settled"}));
    }

    void regularFileRefusesOtherKinds() {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString path = dir.filePath("index.json");
        const QByteArray native = QFile::encodeName(path);
        if (kind == "regular" || kind == "large")
            QVERIFY(AtomicFile::write(path, QByteArray(kind == "large" ? 101 : 100, 'x')));
        if (kind == "dangling") QVERIFY(QFile::link(dir.filePath("gone"), path));
        if (kind == "fifo") QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        if (kind == "zero") QVERIFY(QFile::link("/dev/zero", path));
        if (kind == "folder") QVERIFY(QDir().mkdir(path));

        QCOMPARE(int(RegularFile::inspect(path, 100).status), status);
        QFile file;
        const RegularFile::Check opened = RegularFile::open(file, path, 100);
        QCOMPARE(int(opened.status), status);
        QCOMPARE(file.isOpen(), status == int(RegularFile::Status::ok));
        if (file.isOpen()) QCOMPARE(file.readAll(), QByteArray(100, 'x'));
        file.close();

        // Anything but a regular file (or nothing) is moved aside, untouched.
        const QString aside = RegularFile::setAsideUnlessRegular(path, 100);
        const bool movable =
            status == int(RegularFile::Status::notRegular) || status == int(RegularFile::Status::tooLarge);
        QCOMPARE(!aside.isEmpty(), movable);
        if (movable) {
            QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
            QVERIFY(QFileInfo(aside).exists());
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestSupport)
#include "tst_support.moc"
