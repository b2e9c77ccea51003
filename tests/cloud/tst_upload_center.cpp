// The upload progress model: entries, progress, outcomes, lingering, hiding,
// messages and the texts the HUD shows, on a clock moved by hand.

#include "cloud/UploadCenter.h"
#include "testing/FakeScheduler.h"
#include "testing/LogCapture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using Phase = ActiveUpload::Phase;

class TestUploadCenter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void detailTexts_data() {
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sending with subtitle")
            << int(Phase::sending) << 0.42 << "clip.mov" << QString::fromUtf8("42% \u00B7 clip.mov");
        QTest::newRow("rounds up to 100") << int(Phase::sending) << 0.996 << QString() << "100%";
        QTest::newRow("rounds down to 0") << int(Phase::sending) << 0.004 << QString() << "0%";
        QTest::newRow("half rounds away from zero") << int(Phase::sending) << 0.125 << QString() << "13%";
        QTest::newRow("processing") << int(Phase::processing) << 1.0 << "x" << QString::fromUtf8("Processing\u2026");
        QTest::newRow("succeeded") << int(Phase::succeeded) << 1.0 << QString() << "Ready to paste";
    }
    void detailTexts() {
        QFETCH(int, phase);
        QFETCH(double, progress);
        QFETCH(QString, subtitle);
        QFETCH(QString, expected);
        ActiveUpload upload;
        upload.phase = Phase(phase);
        upload.progress = progress;
        if (!subtitle.isNull()) upload.subtitle = subtitle;
        QCOMPARE(upload.detail(), expected);
    }

    void messagesAreTrimmedAndCut() {
        QCOMPARE(UploadCenter::cleanMessage(QStringLiteral(" \n Server said no \n")), QStringLiteral("Server said no"));
        const QString exact(64, QLatin1Char('a'));
        QCOMPARE(UploadCenter::cleanMessage(exact), exact);
        const QString longer = QString(61, QLatin1Char('b')) + QStringLiteral("cdef");
        QCOMPARE(UploadCenter::cleanMessage(longer), QString(61, QLatin1Char('b')) + QChar(0x2026));
        QCOMPARE(UploadCenter::cleanMessage(longer).size(), 62);
        // Never cut inside a surrogate pair.
        const QString emoji = QString(60, QLatin1Char('e')) + QString::fromUtf8("\U0001F600") + QStringLiteral("tail");
        const QString cut = UploadCenter::cleanMessage(emoji);
        QVERIFY(!cut.at(cut.size() - 2).isHighSurrogate());
    }

    void progressIsHeldAndSwitchesPhase_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("phase");
        QTest::newRow("over one") << 1.2 << 1.0 << int(Phase::processing);
        QTest::newRow("just short") << 0.9989 << 0.9989 << int(Phase::sending);
        QTest::newRow("threshold") << 0.999 << 0.999 << int(Phase::processing);
        QTest::newRow("negative") << -0.5 << 0.0 << int(Phase::sending);
        QTest::newRow("undefined") << std::numeric_limits<double>::quiet_NaN() << 0.0 << int(Phase::sending);
    }
    void progressIsHeldAndSwitchesPhase() {
        QFETCH(double, value);
        QFETCH(double, progress);
        QFETCH(int, phase);
        FakeScheduler clock;
        UploadCenter center(clock);
        const QUuid id = center.begin(UploadKind::video, std::nullopt);
        center.update(id, value);
        QCOMPARE(center.uploads().at(0).progress, progress);
        QCOMPARE(int(center.uploads().at(0).phase), phase);
        // A lower report takes an entry back from processing to sending.
        center.update(id, 0.5);
        QCOMPARE(center.uploads().at(0).phase, Phase::sending);
    }

    void beginLogsAndUnknownIdsChangeNothing() {
        LogCapture log;
        FakeScheduler clock;
        UploadCenter center(clock);
        const QUuid id = center.begin(UploadKind::snip, QStringLiteral("Scroll Snip"));
        QVERIFY(log.contains(QStringLiteral("HUD: begin snip upload ") +
                             id.toString(QUuid::WithoutBraces).toUpper().left(8)));
        const QUuid stranger = QUuid::createUuid();
        center.update(stranger, 0.5);
        center.finish(stranger, Phase::succeeded, UploadCenter::kSuccessLinger);
        QCOMPARE(center.uploads().size(), size_t(1));
        QCOMPARE(center.uploads().at(0).progress, 0.0);
        QCOMPARE(clock.pending(), 0);  // a running entry schedules nothing
        center.dismiss(stranger);
        QVERIFY(center.hidden().contains(stranger));
        QCOMPARE(center.active()->id, id);
    }

    void finishedEntryLingersThenGoes() {
        FakeScheduler clock;
        UploadCenter center(clock);
        const QUuid id = center.begin(UploadKind::snip, std::nullopt);
        center.update(id, 0.3);
        center.dismiss(id);
        QVERIFY(!center.active());
        center.finish(id, Phase::succeeded, UploadCenter::kSuccessLinger);
        // The outcome shows even though the user hid the entry.
        QVERIFY(center.active());
        QCOMPARE(center.active()->detail(), QStringLiteral("Ready to paste"));
        QCOMPARE(center.active()->progress, 1.0);
        center.update(id, 0.2);  // late reports are dropped
        QCOMPARE(center.active()->progress, 1.0);
        QCOMPARE(center.active()->phase, Phase::succeeded);
        clock.advance(1799);
        QCOMPARE(center.uploads().size(), size_t(1));
        clock.advance(1);
        QVERIFY(center.uploads().empty());
        QVERIFY(center.hidden().isEmpty());
    }

    void failedEntryShowsCleanMessageForFourSeconds() {
        FakeScheduler clock;
        UploadCenter center(clock);
        const QUuid id = center.begin(UploadKind::snip, std::nullopt);
        center.fail(id, QStringLiteral("  Upload rejected by server.\n"));
        QCOMPARE(center.active()->phase, Phase::failed);
        QCOMPARE(center.active()->detail(), QStringLiteral("Upload rejected by server."));
        clock.advance(3999);
        QVERIFY(center.active());
        clock.advance(1);
        QVERIFY(!center.active());
    }

    // A transfer stays on screen however long it runs; only the user's hide
    // takes it away, and its end brings it back.
    void longTransfersStayShown() {
        FakeScheduler clock;
        UploadCenter center(clock);
        const QUuid slow = center.begin(UploadKind::video, std::nullopt);
        const QUuid second = center.begin(UploadKind::snip, std::nullopt);
        center.update(slow, 0.3);
        clock.advance(10 * 60 * 1000);
        QVERIFY(center.hidden().isEmpty());
        QCOMPARE(center.active()->id, slow);
        QCOMPARE(center.queuedBehindActive(), 1);
        center.dismiss(slow);
        QCOMPARE(center.active()->id, second);
        center.finish(slow, Phase::succeeded, UploadCenter::kSuccessLinger);
        QCOMPARE(center.active()->id, slow);
    }

    // A pause is told apart from a failure and keeps the fraction reached.
    void pausedEntryKeepsItsProgress() {
        FakeScheduler clock;
        UploadCenter center(clock);
        const QUuid id = center.begin(UploadKind::video, QStringLiteral("clip.mp4"));
        center.update(id, 0.42);
        center.finish(id, Phase::paused, UploadCenter::kFailureLinger);
        QCOMPARE(center.active()->phase, Phase::paused);
        QCOMPARE(center.active()->progress, 0.42);
        QCOMPARE(center.active()->detail(), QStringLiteral("Paused 42%"));
        clock.advance(4000);
        QVERIFY(center.uploads().empty());
    }

    void queuedBehindActiveCountsVisibleEntries() {
        FakeScheduler clock;
        UploadCenter center(clock);
        QCOMPARE(center.queuedBehindActive(), 0);
        const QUuid a = center.begin(UploadKind::snip, std::nullopt);
        QCOMPARE(center.queuedBehindActive(), 0);
        center.begin(UploadKind::snip, std::nullopt);
        center.begin(UploadKind::snip, std::nullopt);
        QCOMPARE(center.queuedBehindActive(), 2);
        center.dismiss(a);
        QCOMPARE(center.queuedBehindActive(), 1);
    }

    void messageEntry() {
        FakeScheduler clock;
        UploadCenter center(clock);
        const QString text = QStringLiteral("Recording Failed \u2014 ") + QString(80, QLatin1Char('x'));
        const QUuid id = center.showMessage(text, UploadKind::snip);
        const auto shown = center.active();
        QVERIFY(shown);
        QCOMPARE(shown->id, id);
        QCOMPARE(shown->phase, Phase::failed);
        QCOMPARE(shown->progress, 1.0);
        QVERIFY(!shown->subtitle);
        QCOMPARE(shown->detail(), UploadCenter::cleanMessage(text));
        QCOMPARE(shown->detail().size(), 62);
        clock.advance(4000);
        QVERIFY(center.uploads().empty());
    }

    // Writers on a worker: changes arrive on the main thread in call order,
    // so an id from begin() works at once on the same worker.
    void writesFromAWorkerKeepTheirOrder() {
        FakeScheduler clock;
        UploadCenter center(clock);
        QUuid id;
        QThread *worker = QThread::create([&] {
            id = center.begin(UploadKind::video, QStringLiteral("clip.mov"));
            center.update(id, 0.5);
            center.finish(id, Phase::succeeded, UploadCenter::kSuccessLinger);
        });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QVERIFY(center.uploads().empty());  // nothing changed off the main thread
        QTRY_VERIFY(!center.uploads().empty() && center.uploads().at(0).phase == Phase::succeeded);
        QCOMPARE(center.uploads().at(0).id, id);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestUploadCenter)
#include "tst_upload_center.moc"
