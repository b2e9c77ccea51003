/*
 * Checks the trim window as a user meets it: its texts, the timeline's press and drag choices, the
 * keys, the two modes and the lock during an export. A TrimView is built on fake services, and its
 * children are found by type or object name. Input goes in as Qt events or button clicks, and the
 * results are read from the controller, the labels, the fake exporter and a log of what the view
 * told its host. The duration and the thumbnails arrive through the event loop, so a test waits
 * for them before it relies on them.
 */
#include "TrimFakes.h"
#include "recording/trim/TrimExportOverlay.h"
#include "recording/trim/TrimInteraction.h"
#include "recording/trim/TrimTimeline.h"
#include "recording/trim/TrimUI.h"
#include "recording/trim/TrimView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using Handle = TrimController::Handle;
// Test data columns hold their values through Qt's meta-type system, so the enum has to be known
// there to be used as one.
Q_DECLARE_METATYPE(TrimController::Handle)

namespace {

// Stands in for the window's owner and records commits and discards. The callbacks returned by
// host() capture this, so the log must stay at its address and live as long as the view.
struct HostLog {
    bool reTrim = false;
    QList<QPair<QString, int>> commits;
    int discards = 0;
    TrimHost host() {
        return {[this] { return reTrim; }, [this](const QString &u, int s) { commits << qMakePair(u, s); },
                [this] { ++discards; }};
    }
};

// The view is declared last and so destroyed first, while parts and log, which it reaches through
// its services and callbacks, still exist. The mode is set before the view is built, so it is
// right whenever the view asks. The caller's length of 75 differs from the probed 75.5 on purpose
// of telling the two apart in results.
struct ViewFixture {
    FakeTrimParts parts;
    HostLog log;
    std::unique_ptr<TrimView> view;
    explicit ViewFixture(bool reTrim, double seconds = 75.5) {
        log.reTrim = reTrim;
        TrimServices services = fakeTrimServices(parts, seconds);
        services.grabFrames = [](const QString &, const std::vector<double> &times, const std::atomic_bool &,
                                 const std::function<void(int, const QImage &)> &deliver) {
            for (int i = 0; i < int(times.size()); ++i) {
                if (i == 7) continue;  // one never arrives
                QImage image(200, 112, QImage::Format_RGB32);
                // Twelve slots at 30 degrees each give hues from 0 to 330, so each slot's picture
                // has its own colour.
                image.fill(QColor::fromHsv(i * 30, 120, 200));
                deliver(i, image);
            }
        };
        view = std::make_unique<TrimView>("/videos/take.mp4", 75, std::move(services), log.host());
        view->resize(780, 760);
    }
    TrimController &c() { return view->controller(); }
    // The name must be the object name of a QLabel inside the view, because the result of
    // findChild is used directly.
    QString textOf(const char *name) { return view->findChild<QLabel *>(name)->text(); }
    QAbstractButton *button(const char *name) { return view->findChild<QAbstractButton *>(name); }
    // Writes a picture of the window for people to look at; nothing compares it with an earlier
    // one.
    void grab(const QString &name) {
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        view->grab().save(QStringLiteral(QUIBRA_SCREENS_DIR "/trim-%1.png").arg(name));
    }
};

}  // namespace

class TestTrimView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timecodes_data() {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("timecode");
        QTest::addColumn<QString>("total");
        // The total is the nearest whole second, as everywhere a length
        // shows; the timecodes keep hundredths, cut.
        QTest::newRow("75.5 s") << 75.5 << "1:15.50"
                                << "1:16";
        QTest::newRow("9.75 s") << 9.75 << "0:09.75"
                                << "0:10";
        // Minutes don't roll over into hours: 3600 s is shown as 60 minutes.
        QTest::newRow("an hour") << 3600.0 << "60:00.00"
                                 << "60:00";
        // In binary floating point 0.29 * 100 comes out just below 29, so cutting it gives 28
        // hundredths.
        QTest::newRow("0.29 cut, not rounded") << 0.29 << "0:00.28"
                                               << "0:00";
        // Values that aren't a usable length, here NaN, infinity and negatives, show as zero in
        // both formats.
        QTest::newRow("NaN") << std::nan("") << "0:00.00"
                             << "0:00";
        QTest::newRow("infinite") << double(INFINITY) << "0:00.00"
                                  << "0:00";
        QTest::newRow("negative") << -3.0 << "0:00.00"
                                  << "0:00";
    }
    void timecodes() {
        QFETCH(double, seconds);
        QTEST(TrimUI::timecode(seconds), "timecode");
        QTEST(TrimUI::totalLength(seconds), "total");
    }

    void rateAndProgressTexts() {
        QCOMPARE(TrimUI::rateText(1.0f), QString("1×"));
        QCOMPARE(TrimUI::rateText(1.5f), QString("1.5×"));
        QCOMPARE(TrimUI::rateText(2.0f), QString("2×"));
        QCOMPARE(TrimUI::rateText(0.5f), QString("0.5×"));
        QCOMPARE(TrimUI::exportText(0.0f), QString("Trimming… 0%"));
        // Percentages are cut, not rounded: 42.7 shows as 42, so 100% can't appear before the
        // value reaches 1.
        QCOMPARE(TrimUI::exportText(0.427f), QString("Trimming… 42%"));
        QCOMPARE(TrimUI::exportText(1.0f), QString("Trimming… 100%"));
    }

    // Which part of the timeline a press takes.
    void handleChoice_data() {
        QTest::addColumn<double>("f");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<Handle>("handle");
        QTest::newRow("far from both") << 0.5 << 0.1 << 0.9 << Handle::playhead;
        QTest::newRow("near start") << 0.15 << 0.1 << 0.9 << Handle::start;
        QTest::newRow("near end") << 0.85 << 0.1 << 0.9 << Handle::end;
        // Both edges are exactly 0.03125 away, numbers that binary fractions hold without error,
        // so this is a true tie and the end wins it. In the next row both are 0.2 away, out of
        // reach, and the playhead is taken.
        QTest::newRow("midway, end within 6 %") << 0.5 << 0.46875 << 0.53125 << Handle::end;
        QTest::newRow("midway, neither within 6 %") << 0.5 << 0.3 << 0.7 << Handle::playhead;
        // 0.161 is 0.061 from the start, just over the reach of 0.06; the 0.15 above is 0.05 away
        // and takes the handle.
        QTest::newRow("just outside the start") << 0.161 << 0.1 << 0.9 << Handle::playhead;
    }
    void handleChoice() {
        QFETCH(double, f);
        QFETCH(double, start);
        QFETCH(double, end);
        QTEST(TrimInteraction::chooseHandle(f, start, end), "handle");
    }

    // The timeline widget: a press picks, a drag keeps the choice to the end.
    void timelineDrags() {
        ViewFixture f(false, 100);
        QTRY_VERIFY(f.c().duration() > 0);
        f.view->show();
        auto *timeline = f.view->findChild<TrimTimeline *>();
        // Read after show(), when the layout has given the timeline its real size. All the press
        // positions below depend on it.
        const int w = timeline->width();
        const int y = timeline->height() / 2;
        QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(w / 2, y));
        // w / 2 is an integer division and matches the pixel pressed. std::round turns it into a
        // double, so the division by w keeps its fraction.
        QCOMPARE(f.c().playFrac(), std::round(w / 2) / w);
        QCOMPARE(timeline->activeHandle(), std::optional(Handle::playhead));
        QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(w / 2, y));
        QCOMPARE(timeline->activeHandle(), std::nullopt);

        // The start handle dragged past the end stops a minimum gap short.
        f.c().setEnd(0.5, false);
        QTest::mousePress(timeline, Qt::LeftButton, {}, QPoint(2, y));
        QCOMPARE(timeline->activeHandle(), std::optional(Handle::start));
        // A move with the left button held: the button argument is NoButton because none changed,
        // and the buttons argument says which are down. The position lies 50 pixels beyond the
        // right edge, so the fraction asked for is above 1.
        QMouseEvent move(QEvent::MouseMove, QPointF(w + 50, y), timeline->mapToGlobal(QPointF(w + 50, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(timeline, &move);
        // At 100 s the minimum gap is its floor of 0.01, so the start stops at 0.49 and takes the
        // playhead with it.
        QCOMPARE(f.c().startFrac(), 0.5 - 0.01);
        QCOMPARE(f.c().playFrac(), 0.5 - 0.01);
        QTest::mouseRelease(timeline, Qt::LeftButton, {}, QPoint(w + 50, y));
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("play");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<bool>("playing");
        // With the playhead at 0.5, an arrow moves it by 0.01, which is 1 s of the 100 s here, and
        // by 0.05 with Shift. Ctrl doesn't change the step.
        QTest::newRow("right") << int(Qt::Key_Right) << 0 << "" << 0.51 << 0.0 << 1.0 << false;
        QTest::newRow("shift left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << "" << 0.45 << 0.0 << 1.0 << false;
        QTest::newRow("ctrl right acts as right")
            << int(Qt::Key_Right) << int(Qt::ControlModifier) << "" << 0.51 << 0.0 << 1.0 << false;
        QTest::newRow("i") << int(Qt::Key_I) << 0 << "i" << 0.5 << 0.5 << 1.0 << false;
        QTest::newRow("shift I") << int(Qt::Key_I) << int(Qt::ShiftModifier) << "I" << 0.5 << 0.5 << 1.0 << false;
        QTest::newRow("o") << int(Qt::Key_O) << 0 << "o" << 0.5 << 0.0 << 0.5 << false;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << " " << 0.5 << 0.0 << 1.0 << true;
        QTest::newRow("other key") << int(Qt::Key_X) << 0 << "x" << 0.5 << 0.0 << 1.0 << false;
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        ViewFixture f(false, 100);
        QTRY_VERIFY(f.c().duration() > 0);
        f.c().seek(0.5);
        QTest::keyClick(f.view.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        // keyClick carries no text for letters with Shift; send the typed text too.
        if (key == Qt::Key_I || key == Qt::Key_O) QApplication::sendEvent(f.view.get(), &press);
        QTEST(f.c().playFrac(), "play");
        QTEST(f.c().startFrac(), "start");
        QTEST(f.c().endFrac(), "end");
        QTEST(f.c().isPlaying(), "playing");
    }

    void rightArrowStopsAtTheEnd() {
        ViewFixture f(false, 100);
        QTRY_VERIFY(f.c().duration() > 0);
        f.c().seek(0.97);
        // Five steps of 0.05 from 0.97 would reach 1.22, so the playhead has to be held at 1.
        for (int i = 0; i < 5; ++i) QTest::keyClick(f.view.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(f.c().playFrac(), 1.0);
    }

    // Texts, the left button and its key per mode.
    void modes_data() {
        QTest::addColumn<bool>("reTrim");
        QTest::newRow("new take") << false;
        QTest::newRow("re-trim") << true;
    }
    void modes() {
        QFETCH(bool, reTrim);
        ViewFixture f(reTrim);
        // No event loop has run since the view was built, so these checks see the state before the
        // duration arrives. They must stay ahead of the first QTRY_VERIFY.
        QCOMPARE(f.textOf("totalLength"), QString("0:00"));  // before the duration loads
        QCOMPARE(f.textOf("playheadTime"), QString("0:00.00"));
        QVERIFY(!f.button("save")->isEnabled());
        QTRY_VERIFY(f.c().duration() > 0);
        // Slot 7 never gets a picture, so waiting for all twelve would time out. Slot 11 is
        // delivered last and shows that the rest are in.
        QTRY_VERIFY(f.c().thumbnails()[11].has_value());
        QVERIFY(f.button("save")->isEnabled());
        QCOMPARE(f.textOf("title"), reTrim ? QString("Edit Recording") : QString("Trim Recording"));
        QCOMPARE(f.textOf("subtitle"), reTrim ? QString("Trim this saved recording, then save your changes.")
                                              : QString("Set your in and out points, then save."));
        QCOMPARE(f.button("discard")->text(), reTrim ? QString("Cancel") : QString("Delete"));
        QCOMPARE(f.textOf("totalLength"), QString("1:16"));
        QCOMPARE(f.textOf("selectedLength"), QString("1:15.50"));
        QCOMPARE(f.button("save")->text(), QString("Save"));
        f.c().setStart(0.2, true);
        // The selection is no longer the full file, so the button says that saving will cut it.
        QCOMPARE(f.button("save")->text(), QString("Trim & Save"));
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(QColor(40, 70, 120));
        emit f.parts.player->frameChanged(frame);
        f.view->show();
        f.grab(reTrim ? "retrim" : "new-take");

        // The wrong mode's key does nothing; the right one discards.
        QTest::keyClick(f.view.get(), Qt::Key_Escape);
        QTest::keyClick(f.view.get(), Qt::Key_Backspace, Qt::ControlModifier);
        // Both keys are pressed in either mode, so a count of exactly one means the other key was
        // ignored.
        QCOMPARE(f.log.discards, 1);
        f.view->hide();
    }

    // Save with the full range commits the file at once, without overlay.
    void saveFullRangeByReturn() {
        ViewFixture f(false);
        QTest::keyClick(f.view.get(), Qt::Key_Return);  // duration not known yet: nothing
        QVERIFY(f.log.commits.isEmpty());
        QTRY_VERIFY(f.c().duration() > 0);
        QTest::keyClick(f.view.get(), Qt::Key_Return);
        // 76 is the probed 75.5 s rounded, not the 75 the view was given.
        QCOMPARE(f.log.commits, (QList<QPair<QString, int>>{{"/videos/take.mp4", 76}}));
        QVERIFY(!f.view->findChild<TrimExportOverlay *>()->isVisible());
    }

    // During an export: the overlay shows progress, close is refused, and
    // every button, key and drag waits; the result commits once.
    void exportLocksTheWindow() {
        ViewFixture f(false);
        // A child widget counts as visible only while its window is shown, so the overlay checks
        // below need this.
        f.view->show();
        QTRY_VERIFY(f.c().duration() > 0);
        QTRY_VERIFY(f.c().thumbnails()[11].has_value());
        f.c().setStart(0.25, false);
        // Puts the playhead at 0.75, where the later check expects it still to be after the Right
        // key and the click on the timeline.
        f.c().setEnd(0.75, true);
        f.button("save")->click();
        auto *overlay = f.view->findChild<TrimExportOverlay *>();
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->text(), QString("Trimming… 0%"));
        f.parts.exporter->progress(0.427f);
        QCOMPARE(overlay->text(), QString("Trimming… 42%"));
        f.grab("exporting");

        QVERIFY(!f.view->shouldClose());
        // These are object names. The keys and the click that follow go to the view and the
        // timeline, not to these buttons, so the lock has to hold there as well.
        for (const char *name : {"save", "discard", "reset", "play", "rate"}) QVERIFY(!f.button(name)->isEnabled());
        QTest::keyClick(f.view.get(), Qt::Key_Return);
        QTest::keyClick(f.view.get(), Qt::Key_Backspace, Qt::ControlModifier);
        QTest::keyClick(f.view.get(), Qt::Key_Right);
        auto *timeline = f.view->findChild<TrimTimeline *>();
        QTest::mouseClick(timeline, Qt::LeftButton, {}, QPoint(5, 30));
        QCOMPARE(f.parts.exporter->starts, 1);
        QCOMPARE(f.log.discards, 0);
        QCOMPARE(f.c().startFrac(), 0.25);
        QCOMPARE(f.c().playFrac(), 0.75);

        f.parts.exporter->finish(true);
        QVERIFY(!overlay->isVisible());
        QVERIFY(f.view->shouldClose());
        // Half of 75.5 s is 37.75 s, reported as 38. The single entry also shows that the Return
        // pressed during the export committed nothing.
        QCOMPARE(f.log.commits, (QList<QPair<QString, int>>{{"/videos/take.mp4", 38}}));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestTrimView)
#include "tst_trim_view.moc"
