/*
 * Drives a TrimController through fake player, exporter and probe parts, so its range, playback,
 * export and shutdown rules can be checked without a real video. Positions are fractions 0 to 1 of
 * the duration, while the player and the exporter work in milliseconds. The duration arrives
 * through the event loop, so most cases wait for it before they touch the range. The fakes record
 * what they were told, and a test moves an export along by calling the fake exporter's progress
 * and finish itself. The last cases swap in their own frame grabber to control when thumbnails are
 * handed over.
 */
#include "TrimFakes.h"
#include "recording/trim/TrimMath.h"
#include "testing/EventLoopMarker.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The services refer to parts, which the tests read back after acting on the controller. Members
// are destroyed in reverse order, so parts must stay declared before c for the controller to go
// first. An empty seconds stands for a file whose duration can't be read.
struct Fixture {
    FakeTrimParts parts;
    std::unique_ptr<TrimController> c;
    Fixture(std::optional<double> seconds, int original = 10) {
        c = std::make_unique<TrimController>("/videos/take.mp4", original, fakeTrimServices(parts, seconds));
    }
    // Runs the event loop until the duration is set, for at most 5 s, and returns false on
    // timeout. It also works for unreadable files, because the fallback duration is never below 1.
    bool loaded() {
        return QTest::qWaitFor([&] { return c->duration() > 0; }, 5000);
    }
};

}  // namespace

class TestTrimController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The gap is a fraction of the duration. For 9.6 s, 0.03125 is 0.3 s; for 1000 s the same 0.3
    // s would be 0.0003, so the floor of 0.01 holds, which is 10 s there. Without a usable
    // duration it is 0.05.
    void minimumGap_data() {
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("gap");
        QTest::newRow("9.6 s") << 9.6 << 0.03125;
        QTest::newRow("1000 s") << 1000.0 << 0.01;
        QTest::newRow("unknown") << 0.0 << 0.05;
        QTest::newRow("not a number") << std::nan("") << 0.05;
    }
    void minimumGap() {
        QFETCH(double, duration);
        QFETCH(double, gap);
        QCOMPARE(TrimMath::minGap(duration), gap);
    }

    // The file's duration when it reads, else the caller's, at least 1 s.
    void durationFallback_data() {
        QTest::addColumn<std::optional<double>>("loaded");
        QTest::addColumn<int>("original");
        QTest::addColumn<double>("duration");
        QTest::newRow("read") << std::optional<double>(9.6) << 3 << 9.6;
        QTest::newRow("unreadable") << std::optional<double>() << 7 << 7.0;
        QTest::newRow("unreadable, no figure") << std::optional<double>() << 0 << 1.0;
        // A duration of 0 or NaN is handled as if the file were unreadable, so the caller's 4 wins
        // here, and in the next row the caller's 0 is raised to 1.
        QTest::newRow("zero") << std::optional<double>(0.0) << 4 << 4.0;
        QTest::newRow("not a number") << std::optional<double>(std::nan("")) << 0 << 1.0;
    }
    void durationFallback() {
        QFETCH(std::optional<double>, loaded);
        QFETCH(int, original);
        QFETCH(double, duration);
        Fixture f(loaded, original);
        QVERIFY(f.loaded());
        QCOMPARE(f.c->duration(), duration);
    }

    // Range rules: order, minimum gap and the 0...1 bounds; which calls move
    // the playhead.
    void rangeClamping_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<double>("arg");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("play");
        QTest::addColumn<double>("expectStart");
        QTest::addColumn<double>("expectEnd");
        QTest::addColumn<double>("expectPlay");
        const double gap = 0.03125;
        // The out-point stays and the moved edge gives way: 0.92 - 0.03125 = 0.88875. The playhead
        // goes to the edge as it was clamped, not to the 0.9 asked for.
        QTest::newRow("start past end") << "setStart" << 0.9 << 0.0 << 0.92 << 0.5 << 0.88875 << 0.92 << 0.88875;
        QTest::newRow("end before start") << "setEnd" << 0.1 << 0.2 << 1.0 << 0.5 << 0.2 << 0.2 + gap << 0.2 + gap;
        QTest::newRow("start below 0") << "setStart" << -0.2 << 0.5 << 1.0 << 0.5 << 0.0 << 1.0 << 0.0;
        QTest::newRow("end above 1") << "setEnd" << 1.3 << 0.0 << 0.5 << 0.5 << 0.0 << 1.0 << 1.0;
        QTest::newRow("nudge start before 0") << "nudgeStart" << -0.1 << 0.0 << 1.0 << 0.5 << 0.0 << 1.0 << 0.0;
        // Nudges are in seconds, not fractions: 0.96 s of 9.6 s moves the edge by 0.1. In the next
        // row -5 s would put the end near 0.08, so it stops one gap after the start at 0.4.
        QTest::newRow("nudge start later") << "nudgeStart" << 0.96 << 0.0 << 1.0 << 0.5 << 0.1 << 1.0 << 0.1;
        QTest::newRow("nudge end into start")
            << "nudgeEnd" << -5.0 << 0.4 << 0.6 << 0.5 << 0.4 << 0.4 + gap << 0.4 + gap;
        // Setting the in-point from the playhead leaves the playhead where it is, even when the
        // edge had to be clamped: it stays at 0.7 while the start stops at 0.5 - gap.
        QTest::newRow("in at playhead past out") << "in" << 0.0 << 0.0 << 0.5 << 0.7 << 0.5 - gap << 0.5 << 0.7;
        QTest::newRow("out at playhead") << "out" << 0.0 << 0.0 << 1.0 << 0.25 << 0.0 << 0.25 << 0.25;
        QTest::newRow("seek clamps") << "seek" << 1.7 << 0.0 << 1.0 << 0.2 << 0.0 << 1.0 << 1.0;
    }
    void rangeClamping() {
        QFETCH(QString, op);
        QFETCH(double, arg);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, play);
        Fixture f(9.6);
        QVERIFY(f.loaded());
        // With false the edges move without taking the playhead along. The seek comes last, so
        // that each row starts from exactly its own play value.
        f.c->setEnd(end, false);
        f.c->setStart(start, false);
        f.c->seek(play);
        if (op == "setStart") f.c->setStart(arg, true);
        if (op == "setEnd") f.c->setEnd(arg, true);
        if (op == "nudgeStart") f.c->nudgeStart(arg);
        if (op == "nudgeEnd") f.c->nudgeEnd(arg);
        if (op == "in") f.c->setInAtPlayhead();
        if (op == "out") f.c->setOutAtPlayhead();
        if (op == "seek") f.c->seek(arg);
        QTEST(f.c->startFrac(), "expectStart");
        QTEST(f.c->endFrac(), "expectEnd");
        QTEST(f.c->playFrac(), "expectPlay");
        // Whatever moved the playhead must also have reached the player, in whole milliseconds of
        // the 9600. In the "end before start" row that is 0.23125 * 9600 = 2220. Where the
        // operation leaves the playhead alone, the last seek is the one from the setup.
        QCOMPARE(f.parts.player->seeks.last(), std::llround(f.c->playFrac() * 9600));
    }

    // A nudge in seconds can't become a fraction until the duration is known, so it is dropped and
    // not kept for later. The slow probe, and the fact that nothing here runs the event loop, keep
    // the duration unknown throughout.
    void nudgesWaitForDuration() {
        FakeTrimParts parts;
        TrimServices services = fakeTrimServices(parts, 9.6);
        services.probeDuration = [](const QString &) {
            QThread::msleep(200);
            return std::optional<double>(9.6);
        };
        TrimController c("/videos/take.mp4", 10, std::move(services));
        c.nudgeStart(0.1);
        c.nudgeEnd(-0.1);
        QCOMPARE(c.startFrac(), 0.0);
        QCOMPARE(c.endFrac(), 1.0);
        QVERIFY(!c.canSave());
        QVERIFY(!c.save([](const QString &, int) { QFAIL("saved without a duration"); }));
    }

    // Four steps go once round the cycle and end at 1.0 again. While paused the new rate is only
    // remembered; togglePlay hands 1.0 to the player, and the change made during playback goes to
    // it at once.
    void rateCycle() {
        Fixture f(9.6);
        QVERIFY(f.loaded());
        QList<float> seen;
        for (int i = 0; i < 4; ++i) {
            f.c->cycleRate();
            seen << f.c->playbackRate();
        }
        QCOMPARE(seen, (QList<float>{1.5f, 2.0f, 0.5f, 1.0f}));
        QVERIFY(f.parts.player->rates.isEmpty());  // paused: taken at the next play
        f.c->togglePlay();
        f.c->cycleRate();
        QCOMPARE(f.parts.player->rates, (QList<float>{1.0f, 1.5f}));
        // A rate that isn't one of the steps goes back to 1.0 and not to the nearest step.
        QCOMPARE(TrimMath::nextRate(1.25f), 1.0f);
    }

    // Starting play within 0.001 of the out-point starts from the in-point;
    // the running observer wraps only within 0.0005.
    void playLoopsSelection() {
        Fixture f(100.0);
        QVERIFY(f.loaded());
        f.c->setStart(0.2, false);
        f.c->setEnd(0.6, false);
        // 0.5992 is 0.0008 short of the out-point: inside the 0.001 that counts when play starts,
        // but outside the 0.0005 used while running. That keeps the two tolerances apart. With 100
        // s, 0.001 is 100 ms.
        f.c->seek(0.6 - 0.0008);
        f.c->togglePlay();
        QCOMPARE(f.c->playFrac(), 0.2);
        QVERIFY(f.parts.player->playing);
        f.parts.player->position = 59'960;  // 0.5996: 0.0004 before the out-point
        QTRY_COMPARE(f.c->playFrac(), 0.2);
        f.parts.player->position = 59'900;  // 0.599: keeps playing there
        QTRY_COMPARE(f.c->playFrac(), 0.599);
        f.c->togglePlay();
        QVERIFY(!f.parts.player->playing);
        QVERIFY(!f.c->isPlaying());
    }

    // Edges 0.02 s and 0.03 s away from the file's ends still count as the full selection. Saving
    // then calls the completion before save returns and never starts the exporter. The length
    // reported is 9.6 s to the nearest second.
    void fullSelectionSavesAtOnce() {
        Fixture f(9.6);
        QVERIFY(f.loaded());
        f.c->setStart(0.02 / 9.6, false);
        f.c->setEnd(1 - 0.03 / 9.6, false);
        QVERIFY(f.c->isFullSelection());
        QString url;
        int seconds = -1;
        QVERIFY(f.c->save([&](const QString &u, int s) {
            url = u;
            seconds = s;
        }));
        QCOMPARE(url, QString("/videos/take.mp4"));
        QCOMPARE(seconds, 10);
        QCOMPARE(f.parts.exporter->starts, 0);
        QVERIFY(!f.c->isExporting());
    }

    // The export's outcome reaches the completion exactly once; failures
    // tell the user and keep the whole file; nothing changes meanwhile.
    void exportResults_data() {
        QTest::addColumn<double>("length");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("seconds");
        QTest::newRow("2.4 s kept") << 2.4 << true << 2;
        // 0.3 s is the shortest selection the minimum gap allows at 9.6 s. It would round to 0, so
        // it is reported as 1.
        QTest::newRow("0.3 s kept counts as 1") << 0.3 << true << 1;
        QTest::newRow("failure keeps 9.6 s as 10") << 2.4 << false << 10;
    }
    void exportResults() {
        QFETCH(double, length);
        QFETCH(bool, ok);
        QFETCH(int, seconds);
        Fixture f(9.6);
        QVERIFY(f.loaded());
        f.c->setStart(1.0 / 9.6, true);
        f.c->setEnd((1.0 + length) / 9.6, false);
        f.c->togglePlay();
        QSignalSpy replaced(f.c.get(), &TrimController::fileReplaced);
        QList<QPair<QString, int>> done;
        QVERIFY(f.c->save([&](const QString &u, int s) { done << qMakePair(u, s); }));
        QVERIFY(!f.parts.player->playing);
        QVERIFY(f.c->isExporting());
        QCOMPARE(f.c->exportProgress(), 0.0f);
        QCOMPARE(f.parts.exporter->range.first, 1000);
        // The selection goes to the exporter in milliseconds of the source file: 1000 to 3400 for
        // the 2.4 s rows, 1000 to 1300 for the 0.3 s row.
        QCOMPARE(f.parts.exporter->range.second, std::llround((1.0 + length) * 1000));

        // Frozen while exporting.
        QVERIFY(!f.c->save([&](const QString &, int) { QFAIL("second save"); }));
        // None of these calls may move an edge or restart playback, since the exporter already has
        // its range. The refused second save must also leave its own completion uncalled.
        f.c->setStart(0.5, true);
        f.c->setEnd(0.6, true);
        f.c->nudgeStart(0.1);
        f.c->setInAtPlayhead();
        f.c->selectAll();
        f.c->togglePlay();
        QCOMPARE(f.c->startFrac(), 1.0 / 9.6);
        QVERIFY(!f.c->isPlaying());
        QCOMPARE(f.parts.exporter->starts, 1);

        f.parts.exporter->progress(0.427f);
        QCOMPARE(f.c->exportProgress(), 0.427f);
        QVERIFY(done.isEmpty());
        f.parts.exporter->finish(ok);
        QVERIFY(!f.c->isExporting());
        // The path is the same for both outcomes; only the seconds differ. After a failure they
        // describe the whole file, and fileReplaced isn't emitted because its content didn't
        // change.
        QCOMPARE(done, (QList<QPair<QString, int>>{{"/videos/take.mp4", seconds}}));
        QCOMPARE(replaced.size(), ok ? 1 : 0);
        if (ok) {
            QVERIFY(f.parts.notices.isEmpty());
        } else {
            QCOMPARE(f.parts.notices,
                     (QList<QPair<QString, QString>>{{"Trim Failed", "Kept the full recording instead."}}));
        }
    }

    // Thumbnails land in their slots as they arrive; failed ones stay empty.
    void thumbnailsFillTheirSlots() {
        FakeTrimParts parts;
        TrimServices services = fakeTrimServices(parts, 12.0);
        std::vector<double> asked;
        services.grabFrames = [&asked](const QString &, const std::vector<double> &seconds, const std::atomic_bool &,
                                       const std::function<void(int, const QImage &)> &deliver) {
            asked = seconds;
            for (int i = 0; i < int(seconds.size()); ++i) {
                if (i == 3) continue;  // this frame fails
                QImage image(20, 13, QImage::Format_RGB32);
                image.fill(QColor(i * 20, 0, 0));
                deliver(i, image);
            }
        };
        TrimController c("/videos/take.mp4", 12, std::move(services));
        // Slot 11 is delivered last, so once it is filled the others have arrived too. Only then
        // does the empty slot 3 prove a failed frame and not a late one, and only then is asked
        // read.
        QTRY_VERIFY(c.thumbnails()[11].has_value());
        QCOMPARE(asked.size(), size_t(12));
        // Each of the 12 slots covers 1 s, and its frame is taken from the middle: 0.5 s for the
        // first, 11.5 s for the last.
        QCOMPARE(asked.front(), 0.5);
        QCOMPARE(asked.back(), 11.5);
        QVERIFY(!c.thumbnails()[3].has_value());
        QCOMPARE(c.thumbnails()[5]->pixelColor(0, 0), QColor(100, 0, 0));
    }

    // The window closes while a thumbnail is still being decoded: the
    // controller goes at once, while the job still holds its frame, and
    // what the job hands back before and after that goes nowhere.
    void closingDoesNotWaitForTheThumbnails() {
        struct Gate {
            QSemaphore decoding, release, ended;
            std::atomic_bool cancelled{false};
        };
        // Shared with the job, which may outlive this function when a check fails and returns
        // early. The semaphores mark the steps: the job is in mid-frame, the test lets it go on,
        // the job is done.
        auto gate = std::make_shared<Gate>();
        FakeTrimParts parts;
        TrimServices services = fakeTrimServices(parts, 12.0);
        services.grabFrames = [gate](const QString &, const std::vector<double> &, const std::atomic_bool &cancel,
                                     const std::function<void(int, const QImage &)> &deliver) {
            QImage image(20, 13, QImage::Format_RGB32);
            image.fill(Qt::red);
            deliver(0, image);  // queued, not yet delivered when the controller goes
            gate->decoding.release();
            // The frame being decoded; bounded, so a close that waits for
            // it fails below instead of hanging.
            gate->release.tryAcquire(1, 30000);
            // The controller is already deleted when this is read, so the cancel flag and the
            // deliver function must not live inside it.
            gate->cancelled = cancel.load();
            deliver(1, image);  // after the controller went
            gate->ended.release();
        };
        auto *controller = new TrimController("/videos/take.mp4", 12, std::move(services));
        QVERIFY(gate->decoding.tryAcquire(1, 30000));

        QElapsedTimer closing;
        closing.start();
        delete controller;
        const qint64 closeMs = closing.elapsed();
        // Must be read before the release below, as the job can't end until then. The result is
        // checked only after the release, so a failing check doesn't leave the job waiting out its
        // 30 s.
        const bool jobStillRunning = gate->ended.available() == 0;
        gate->release.release();
        qInfo() << "closed in" << closeMs << "ms";
        QVERIFY2(jobStillRunning, "closing waited for the thumbnail being decoded");

        QVERIFY(gate->ended.tryAcquire(1, 30000));
        QVERIFY(gate->cancelled);
        // The calls both thumbnails queued would have run by now.
        QVERIFY(runQueuedCallsPostedSoFar());
    }
};

#include "testing/TestMain.h"
// The class with Q_OBJECT is declared in a source file and not in a header, so its moc output is
// included here, after the class.
QUIBRA_TEST_MAIN(TestTrimController)
#include "tst_trim_controller.moc"
