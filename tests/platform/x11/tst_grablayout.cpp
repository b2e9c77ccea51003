#include "platform/x11/CursorOverlay.h"
#include "platform/MonitorLayout.h"

#include <QTest>

// Monitor choices and the pointer overlay, without a display.
class TestGrabLayout : public QObject {
    Q_OBJECT

    // A laptop panel at the origin and a larger monitor to its right, lower.
    static MonitorList twoMonitors() {
        return {{"eDP-1", QRect(0, 0, 1920, 1200), false}, {"DP-1", QRect(1920, 300, 2560, 1440), true}};
    }

private Q_SLOTS:
    void choosesMonitors() {
        const MonitorList monitors = twoMonitors();
        QCOMPARE(MonitorLayout::primary(monitors)->name, "DP-1");
        QCOMPARE(MonitorLayout::at(monitors, {100, 100})->name, "eDP-1");
        QCOMPARE(MonitorLayout::at(monitors, {1920, 300})->name, "DP-1");
        // In the dead zone below the panel: the nearest edge wins.
        QCOMPARE(MonitorLayout::at(monitors, {1800, 1600})->name, "DP-1");
        QCOMPARE(MonitorLayout::at(monitors, {100, 1250})->name, "eDP-1");
        // Mostly on the right-hand monitor.
        QCOMPARE(MonitorLayout::forArea(monitors, QRect(1800, 400, 400, 200))->name, "DP-1");
        QCOMPARE(MonitorLayout::forArea(monitors, QRect(5000, 5000, 10, 10))->name, "DP-1");
        QCOMPARE(MonitorLayout::desktopBounds(monitors), QRect(0, 0, 4480, 1740));
        QVERIFY(!MonitorLayout::primary({}));
        QVERIFY(!MonitorLayout::at({}, {0, 0}));
        QVERIFY(MonitorLayout::desktopBounds({}).isEmpty());
    }

    void normalizesWhatTheServerSays() {
        // Mirrored outputs, an empty one and no primary flag.
        const MonitorList raw = {{"HDMI-1", QRect(1920, 0, 1920, 1080), false},
                                 {"off", QRect(0, 0, 0, 0), false},
                                 {"eDP-1", QRect(0, 0, 1920, 1080), false},
                                 {"DP-2", QRect(0, 0, 1920, 1080), false}};
        const MonitorList clean = MonitorLayout::normalized(raw);
        QCOMPARE(clean.size(), 2);
        QCOMPARE(clean[0].name, "eDP-1");  // at the origin, so taken as primary
        QVERIFY(clean[0].primary);
        QCOMPARE(clean[1].name, "HDMI-1");
        QVERIFY(!clean[1].primary);

        // A primary mirror replaces its twin; the primary leads.
        const MonitorList mirrored = MonitorLayout::normalized({{"A", QRect(0, 0, 800, 600), false},
                                                                {"B", QRect(800, 0, 800, 600), false},
                                                                {"C", QRect(800, 0, 800, 600), true}});
        QCOMPARE(mirrored.size(), 2);
        QCOMPARE(mirrored[0].name, "C");
        QCOMPARE(mirrored[1].name, "A");
        QVERIFY(!mirrored[1].primary);
    }

    void cursorBlendsOverAndClips() {
        QImage target(4, 4, QImage::Format_RGB32);
        target.fill(qRgb(0, 0, 200));
        QImage cursor(2, 2, QImage::Format_ARGB32_Premultiplied);
        cursor.setPixel(0, 0, qRgba(255, 255, 255, 255));  // opaque white
        cursor.setPixel(1, 0, qRgba(0, 0, 0, 0));          // clear
        cursor.setPixel(0, 1, qRgba(128, 0, 0, 128));      // half-covering red, premultiplied
        cursor.setPixel(1, 1, qRgba(0, 0, 0, 255));        // opaque black
        CursorOverlay::draw(target, cursor, {3, 3});       // only (0, 0) of the cursor lands
        QCOMPARE(target.pixel(3, 3), qRgb(255, 255, 255));
        QCOMPARE(target.pixel(2, 2), qRgb(0, 0, 200));

        target.fill(qRgb(0, 0, 200));
        CursorOverlay::draw(target, cursor, {-1, 0});  // the left column is cut off
        QCOMPARE(target.pixel(0, 0), qRgb(0, 0, 200));
        QCOMPARE(target.pixel(0, 1), qRgb(0, 0, 0));

        CursorOverlay::draw(target, cursor, {1, 1});
        const QRgb half = target.pixel(1, 2);
        QVERIFY(qAbs(qRed(half) - 128) <= 1 && qGreen(half) == 0 && qAbs(qBlue(half) - 100) <= 1);
        QCOMPARE(qAlpha(half), 255);
    }

    // The overlay writes into a grab's own memory rather than a copy.
    void cursorDrawsIntoForeignMemory() {
        std::vector<quint32> pixels(4, 0xff000000);
        QImage view(reinterpret_cast<uchar *>(pixels.data()), 2, 2, 8, QImage::Format_RGB32);
        QImage cursor(1, 1, QImage::Format_ARGB32_Premultiplied);
        cursor.fill(qRgba(0, 255, 0, 255));
        CursorOverlay::draw(view, cursor, {1, 1});
        QCOMPARE(pixels[3], 0xff00ff00u);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestGrabLayout)
#include "tst_grablayout.moc"
