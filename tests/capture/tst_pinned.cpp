/*
 * Checks pinned snips at two levels: the placement and resize arithmetic in PinnedGeometry as
 * plain data rows, then real PinnedSnipWindow instances opened through PinnedImageManager. The
 * window tests give the manager a fixed visible area before the first show(), so the expected
 * positions follow from the same margins and limits as the rows. Input goes in as synthetic
 * events, and results are read from window geometry, control opacity and the bytes that reach the
 * clipboard sink.
 */
#include "capture/PinnedGeometry.h"
#include "capture/PinnedImageManager.h"
#include "capture/PinnedSnipWindow.h"
#include "capture/vault/ClipboardWriter.h"
#include "testing/LogCapture.h"

#include <QAbstractButton>
#include <QDir>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTest>

class TestPinned : public QObject {
    Q_OBJECT

    static QImage picture(int width, int height, qreal ratio = 1.0) {
        QImage image(width, height, QImage::Format_RGB32);
        // The painting happens at ratio 1, so both rectangles are in pixels. With the ratio set
        // first, QPainter would scale the coordinates and the bright quarter would cover more than
        // a quarter.
        QPainter painter(&image);
        painter.fillRect(image.rect(), QColor(40, 60, 90));
        painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(230, 170, 60));
        painter.end();
        image.setDevicePixelRatio(ratio);
        return image;
    }

private Q_SLOTS:
    void cleanup() {
        // QTest runs this after each test function and data row, failed ones included, so a window
        // left open cannot show up in the next one.
        for (QWidget *w : QApplication::topLevelWidgets()) delete w;
    }

    void initialFrame_data() {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("frame");
        QTest::newRow("large image: width limit")
            << QRectF(0, 25, 1440, 875) << QSizeF(2880, 1800) << QRectF(1440 - 620 - 28, 25 + 28, 620, 387.5);
        // The scale stays at 1, giving 100 × 50, and then each side is raised to its minimum: 180
        // wide, 120 high. The frame is therefore larger than the picture.
        QTest::newRow("small image: not enlarged, minimum window")
            << QRectF(0, 0, 1440, 875) << QSizeF(100, 50) << QRectF(1440 - 180 - 28, 28, 180, 120);
        QTest::newRow("tall image: height limit")
            << QRectF(0, 0, 1000, 800) << QSizeF(400, 2000) << QRectF(1000 - 120 - 28, 28, 180, 520);
        // The width of 0 counts as 1, which avoids a division by zero. 1 × 300 fits unscaled, so
        // the height stays 300 and the width rises to 180.
        QTest::newRow("zero width: sides count as 1")
            << QRectF(0, 0, 1200, 800) << QSizeF(0, 300) << QRectF(1200 - 180 - 28, 28, 180, 300);
        QTest::newRow("no size at all") << QRectF(0, 0, 1200, 800) << QSizeF(0, 0)
                                        << QRectF(1200 - 180 - 28, 28, 180, 120);
    }
    void initialFrame() {
        QFETCH(QRectF, area);
        QFETCH(QSizeF, image);
        QFETCH(QRectF, frame);
        const QRectF got = PinnedGeometry::initialFrame(area, image);
        if (QTest::currentDataTag() == QLatin1String("tall image: height limit")) {
            // 520 high keeps 400 × 2000 at 0.26: 104 wide, raised to the 180 minimum.
            QCOMPARE(got.size(), QSizeF(180, 520));
            QCOMPARE(got.topRight(), QPointF(1000 - 28, 28));
            return;
        }
        QCOMPARE(got, frame);
    }

    void resizeKeepsTheProportions_data() {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QPointF>("delta");
        QTest::addColumn<QRectF>("frame");
        const int right = Qt::RightEdge, left = Qt::LeftEdge, top = Qt::TopEdge, bottom = Qt::BottomEdge;
        // Start: 400 × 200 at (100, 100), image 2:1.
        QTest::newRow("right edge wider") << right << QPointF(100, 0) << QRectF(100, 100, 500, 250);
        // A vertical drag drives the width: 200 + 50 is 250 high, and at 2:1 that needs 500 wide.
        QTest::newRow("bottom edge taller") << bottom << QPointF(0, 50) << QRectF(100, 100, 500, 250);
        QTest::newRow("left edge keeps the right") << left << QPointF(100, 0) << QRectF(200, 100, 300, 150);
        // The two axes disagree: 200 to the left asks for 600 wide, 10 up for just 210 high. The
        // result is 600 × 300, and the corner opposite the drag stays at (500, 300).
        QTest::newRow("top-left keeps bottom-right") << (top | left) << QPointF(-200, -10) << QRectF(-100, 0, 600, 300);
        // 400 - 380 would leave 20 wide. The frame stops at 200 × 100, still 2:1, with its
        // top-left corner in place.
        QTest::newRow("never below the minimum") << right << QPointF(-380, 0) << QRectF(100, 100, 200, 100);
        QTest::newRow("no edge: unchanged") << 0 << QPointF(50, 50) << QRectF(100, 100, 400, 200);
    }
    void resizeKeepsTheProportions() {
        QFETCH(int, edges);
        QFETCH(QPointF, delta);
        QFETCH(QRectF, frame);
        QCOMPARE(PinnedGeometry::resized(QRectF(100, 100, 400, 200), Qt::Edges(edges), delta, 2.0), frame);
    }

    // Two pins of one image are two windows; closing one leaves the other.
    // Each floats, never takes the focus, and shows Copy and Close only
    // while the pointer is over it.
    void pinsAreIndependentWindows() {
        LogCapture log;
        ClipboardWriter clipboard;
        QList<QByteArray> copied;
        // The sink owns the QMimeData it receives, so the bytes are copied out before it is
        // deleted.
        clipboard.setSink([&](QMimeData *data) {
            copied.append(data->data("image/png"));
            delete data;
        });
        PinnedImageManager pins(clipboard);
        // Set before the first show(), since the expected frame is worked out from this area and
        // not from the screen the test runs on.
        pins.visibleArea = [] { return QRectF(0, 0, 1440, 875); };
        const QImage image = picture(2880, 1800, 2.0);
        pins.show(image);
        pins.show(image);
        QCOMPARE(pins.windows().size(), 2);
        // A QPointer turns null if its window is destroyed, so the comparison after closing the
        // second pin would fail instead of reading a dangling pointer.
        QPointer<PinnedSnipWindow> first = pins.windows()[0];
        PinnedSnipWindow *second = pins.windows()[1];
        QVERIFY(QTest::qWaitForWindowExposed(second));
        QCOMPARE(second->geometry(), QRect(1440 - 28 - 620, 28, 620, 388));  // 1440 × 900 points at the width limit
        QVERIFY(second->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(second->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
        QVERIFY(second->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(log.contains(QStringLiteral("pinned snip 1440×900pt")));

        QVERIFY(!second->copyButton()->isVisible());
        // Sent straight to the window, so the hover does not depend on where the real pointer is.
        // The opacity is then awaited, as it need not change at once.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(second, &enter);
        QTRY_COMPARE(second->controlsOpacity(), 1.0);
        QVERIFY(second->copyButton()->isVisible());
        QDir().mkpath(QUIBRA_SCREENS_DIR);
        second->grab().save(QUIBRA_SCREENS_DIR "/pinned-snip-hover.png");
        QTest::mouseClick(second->copyButton(), Qt::LeftButton);
        clipboard.drain();
        QTRY_COMPARE(copied.size(), 1);
        // QImage comparison includes the pixel format, and a decoded PNG can come back in another
        // one than the source.
        QImage pasted = QImage::fromData(copied[0]).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(pasted.devicePixelRatio(), 1.0);  // PNG keeps the pixels; its pHYs says 144 dpi
        pasted.setDevicePixelRatio(2.0);
        QCOMPARE(pasted, image.convertToFormat(QImage::Format_RGB32));
        QVERIFY(second->isVisible());  // Copy leaves it open
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(second, &leave);
        QTRY_COMPARE(second->controlsOpacity(), 0.0);
        QVERIFY(!second->copyButton()->isVisible());

        QTest::mouseClick(second->closeButton(), Qt::LeftButton);
        // Checked without waiting: a closed pin has to leave the list during the click itself.
        QCOMPARE(pins.windows().size(), 1);
        QCOMPARE(pins.windows()[0], first.data());
        QVERIFY(first->isVisible());
    }

    // Dragging inside moves the window; dragging an edge resizes it in proportion.
    void dragMovesAndEdgesResize() {
        ClipboardWriter clipboard;
        PinnedImageManager pins(clipboard);
        pins.visibleArea = [] { return QRectF(0, 0, 1440, 875); };
        // 400 × 200 is within the size limits and above the minimums, so one image pixel is one
        // point and the drag distances below apply directly.
        pins.show(picture(400, 200));
        PinnedSnipWindow *pin = pins.windows()[0];
        QVERIFY(QTest::qWaitForWindowExposed(pin));
        const QRect start = pin->geometry();
        QCOMPARE(start.size(), QSize(400, 200));

        // (200, 100) is the centre, far from any edge, so this drag moves the window by (-50, 30).
        QTest::mousePress(pin, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(pin, QPoint(150, 130));
        QTest::mouseRelease(pin, Qt::LeftButton, {}, QPoint(150, 130));
        QTRY_COMPARE(pin->pos(), start.topLeft() + QPoint(-50, 30));

        const QRect moved = pin->geometry();
        // x = 398 is 2 points inside the right edge, close enough to count as grabbing it. 100 to
        // the right makes 500 wide and, at 2:1, 250 high, while the position must not change.
        QTest::mousePress(pin, Qt::LeftButton, {}, QPoint(398, 100));
        QTest::mouseMove(pin, QPoint(498, 100));
        QTest::mouseRelease(pin, Qt::LeftButton, {}, QPoint(498, 100));
        QTRY_COMPARE(pin->size(), QSize(500, 250));
        QCOMPARE(pin->pos(), moved.topLeft());
        pin->grab().save(QUIBRA_SCREENS_DIR "/pinned-snip.png");
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestPinned)
#include "tst_pinned.moc"
