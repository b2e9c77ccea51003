#include "support/AppPaths.h"
#include "support/AtomicFile.h"
#include "support/JsonAdapters.h"
#include "support/Numeric.h"
#include "support/Observe.h"
#include "support/SerialQueue.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>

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
        QTest::newRow("child") << "/v/Media/a.png" << "/v/Media" << true;
        QTest::newRow("sibling prefix") << "/v/Media2/a.png" << "/v/Media" << false;
        QTest::newRow("same") << "/v/Media" << "/v/Media" << false;
        QTest::newRow("dotdot escape") << "/v/Media/../Other/a.png" << "/v/Media" << false;
        QTest::newRow("trailing slash dir") << "/v/Media/a.png" << "/v/Media/" << true;
        QTest::newRow("empty") << "" << "/v/Media" << false;
    }
    void isInside() {
        QFETCH(QString, path);
        QFETCH(QString, dir);
        QFETCH(bool, inside);
        QCOMPARE(AppPaths::isInside(path, dir), inside);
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
};

QTEST_GUILESS_MAIN(TestSupport)
#include "tst_support.moc"
