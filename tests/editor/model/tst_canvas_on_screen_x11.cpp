// The canvas as the X server shows it: a real window, the canvas in a scroll
// area off the window's origin, its pixels read back from the server and
// compared with the export rendered at the view's scale. Run once at device
// pixel ratio 1 and once under QT_SCALE_FACTOR=2 (two CTest entries).

#include "editor/CanvasOnScreen.h"
#include "testing/CanvasPictures.h"

#include "editor/model/CanvasRenderer.h"
#include "editor/model/CropGeometry.h"
#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorEdits.h"

#include <QGridLayout>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

using namespace CanvasPictures;
using CanvasOnScreen::exportAt;
using CanvasOnScreen::mismatch;

namespace {

constexpr int kWidth = 1600, kHeight = 1000;
// Where the scroll area sits in its window: the canvas is never at the origin.
constexpr int kLeft = 119, kTop = 137;

// A capture as the screen grabber delivers it: no alpha channel.
QImage capture() {
    return sampleImage(kWidth, kHeight).convertToFormat(QImage::Format_RGB32);
}

// Every kind, moved into the middle of the capture.
QList<Annotation> annotations(bool shadow) {
    QList<Annotation> list = everyKind();
    for (Annotation &a : list) {
        const QPointF by(300, 200);
        a.start += by;
        a.end += by;
        for (QPointF &p : a.points) p += by;
        if (shadow) a.style.shadow = ShadowStyle{RGBAColor{0.1, 0, 0.3, 1}, 0.7, 5, 7, 8};
    }
    return list;
}

// The editor's fit: the visible rectangle inside the stage less its insets,
// never enlarged.
double fitZoom(const QSize &stage, const QSizeF &visible) {
    const double sx = std::max(stage.width() - 88.0, 80.0) / visible.width();
    const double sy = std::max(stage.height() - 168.0, 80.0) / visible.height();
    return std::min({sx, sy, 1.0});
}

// Large shadows are blurred on workers the first time they are painted at
// a zoom, stand-ins shown meanwhile: what is compared is the canvas once
// they arrived and it repainted, as the user then sees it.
void waitForShadows(EditorCanvas &canvas) {
    if (!canvas.shadowsPending()) return;
    QVERIFY(QTest::qWaitFor([&canvas] { return !canvas.shadowsPending(); }, 30000));
    canvas.repaint();
}

struct Stage {
    QWidget window;
    QScrollArea *scroll = nullptr;
    EditorCanvas *canvas = nullptr;

    explicit Stage(EditorModel &model) {
        auto *layout = new QGridLayout(&window);
        layout->setContentsMargins(kLeft, kTop, 20, 20);
        scroll = new QScrollArea;
        scroll->setAlignment(Qt::AlignCenter);
        canvas = new EditorCanvas(model);
        scroll->setWidget(canvas);
        layout->addWidget(scroll);
        // As large as the screen allows at this pixel ratio.
        const double dpr = qApp->devicePixelRatio();
        window.resize(int(1800 / dpr), int(1000 / dpr));
        window.move(0, 0);
    }

    QRect visible() const { return CanvasOnScreen::visible(*canvas); }
    QImage grab() const { return CanvasOnScreen::grab(*canvas); }
};

}  // namespace

class TestCanvasOnScreenX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the test session's X server");
    }
    void init() { m_fx = std::make_unique<EditorFixture>(); }

    void annotationsMatchTheExport_data() {
        QTest::addColumn<double>("zoom");  // 0: fitted to the stage
        QTest::addColumn<bool>("shadow");
        QTest::addColumn<int>("repaints");
        QTest::addColumn<bool>("reopened");
        for (const double zoom : {0.5, 0.0, 1.0, 2.0}) {
            for (const bool shadow : {false, true}) {
                for (const int repaints : {1, 3}) {
                    for (const bool reopened : {false, true}) {
                        const QString name = QStringLiteral("zoom %1%2, %3 repaint%4%5")
                                                 .arg(zoom > 0 ? QString::number(zoom * 100) + "%" : "fit")
                                                 .arg(shadow ? ", shadows" : "")
                                                 .arg(repaints)
                                                 .arg(repaints == 1 ? "" : "s")
                                                 .arg(reopened ? ", reopened" : "");
                        QTest::newRow(qPrintable(name)) << zoom << shadow << repaints << reopened;
                    }
                }
            }
        }
    }

    // Every kind lands on screen where the export puts it, with and without
    // shadows, at every zoom, after one paint and after the canvas's caches
    // took over, and after the edits were stored and reopened.
    void annotationsMatchTheExport() {
        QFETCH(double, zoom);
        QFETCH(bool, shadow);
        QFETCH(int, repaints);
        QFETCH(bool, reopened);

        auto model = m_fx->model(capture());
        for (const Annotation &a : annotations(shadow)) model->annotationList().add(a);
        if (reopened) {
            const auto stored = EditorEdits::decode(*model->edits().encode());
            QVERIFY(stored);
            model = m_fx->model(capture(), stored);
            QCOMPARE(model->annotations().size(), annotations(shadow).size());
        }
        model->setTool(EditorTool::select);
        model->annotationList().setSelectedID(std::nullopt);
        model->prepareRedactionsForExport();

        Stage stage(*model);
        stage.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        model->setZoom(zoom > 0 ? zoom : fitZoom(stage.scroll->viewport()->size(), model->imageSize()));
        QCoreApplication::processEvents();
        // Zoomed in, the view is scrolled away from the canvas's corner too.
        for (QScrollBar *bar : {stage.scroll->horizontalScrollBar(), stage.scroll->verticalScrollBar()}) {
            bar->setValue(bar->maximum() / 3);
        }
        for (int i = 0; i < repaints; ++i) stage.canvas->repaint();
        waitForShadows(*stage.canvas);

        const double dpr = stage.canvas->devicePixelRatioF();
        const double scale = model->zoom() * dpr;
        const QRect visible = stage.visible();
        const QImage shown = stage.grab();
        QCOMPARE(shown.size(), visible.size() * dpr);
        const CanvasGeometry::ViewMapping map{model->zoom(), QPointF(0, 0)};
        const QImage expected = exportAt(*model, map.toImage(QRectF(visible)), scale);
        QCOMPARE(expected.size(), shown.size());

        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z0-9]+"), "-");
        if (repaints == 3 && reopened) {
            shown.save(EditorFixture::screenPath(QStringLiteral("on-screen-dpr%1-%2.png").arg(dpr).arg(tag)));
            expected.save(EditorFixture::screenPath(QStringLiteral("on-screen-dpr%1-%2-export.png").arg(dpr).arg(tag)));
        }
        QVERIFY2(mismatch(shown, expected, shown.rect()) <= 0.01, "the canvas differs from the export");
        // Each annotation where it belongs (a shifted one leaves its own
        // area wrong, however small it is against the whole canvas).
        for (const Annotation &a : model->annotations()) {
            const QRectF area = CanvasGeometry::reachedBounds(a, model->imageSize());
            const QRect device =
                QRectF((map.toView(area).topLeft() - QPointF(visible.topLeft())) * dpr, area.size() * scale)
                    .toAlignedRect()
                    .adjusted(-2, -2, 2, 2);
            const double wrong = mismatch(shown, expected, device);
            QVERIFY2(wrong <= 0.01, qPrintable(QStringLiteral("%1: %2% of its pixels differ from the export")
                                                   .arg(AnnotationKinds::rawValue(a.kind))
                                                   .arg(wrong * 100, 0, 'f', 1)));
        }
    }

    // Crop mode: the export of the crop bounds (black around the image),
    // dimmed outside the pending crop, with the crop's chrome on top.
    void cropModeShowsTheImageDimmedAroundTheCrop_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("repaints");
        QTest::newRow("fit, 1 repaint") << 0.0 << 1;
        QTest::newRow("fit, 3 repaints") << 0.0 << 3;
        QTest::newRow("100%, 3 repaints") << 1.0 << 3;
    }

    void cropModeShowsTheImageDimmedAroundTheCrop() {
        QFETCH(double, zoom);
        QFETCH(int, repaints);
        auto model = m_fx->model(capture());
        for (const Annotation &a : annotations(true)) model->annotationList().add(a);
        model->setTool(EditorTool::crop);
        const QRectF crop(420, 260, 700, 420);
        model->crop().setPendingCrop(crop);
        model->prepareRedactionsForExport();

        Stage stage(*model);
        stage.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stage.window));
        const QRectF bounds = CropGeometry::bounds(model->imageSize());
        model->setZoom(zoom > 0 ? zoom : fitZoom(stage.scroll->viewport()->size(), bounds.size()));
        QCoreApplication::processEvents();
        // The crop's corner in the middle of the view.
        const QPointF corner = (crop.topLeft() - bounds.topLeft()) * model->zoom();
        const QSize half = stage.scroll->viewport()->size() / 2;
        stage.scroll->ensureVisible(qRound(corner.x()), qRound(corner.y()), half.width(), half.height());
        for (int i = 0; i < repaints; ++i) stage.canvas->repaint();
        waitForShadows(*stage.canvas);

        const double dpr = stage.canvas->devicePixelRatioF();
        const double scale = model->zoom() * dpr;
        const QRect visible = stage.visible();
        const QImage shown = stage.grab();
        const CanvasGeometry::ViewMapping map{model->zoom(), bounds.topLeft()};
        QImage expected = exportAt(*model, map.toImage(QRectF(visible)), scale);
        QCOMPARE(expected.size(), shown.size());

        // Device pixels of the crop on screen, and of what its chrome covers:
        // its border, thirds grid and handles, and the size label below it.
        const QRectF c((map.toView(crop.topLeft()) - QPointF(visible.topLeft())) * dpr, crop.size() * scale);
        auto near = [&](double v, double line, double reach) { return std::abs(v - line) <= reach; };
        QImage mask(shown.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        const double reach = 3 * dpr, handle = 14 * dpr;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const bool onBorder = (near(px, c.left(), reach) || near(px, c.right(), reach) ||
                                       near(py, c.top(), reach) || near(py, c.bottom(), reach));
                const bool onGrid =
                    c.contains(px, py) &&
                    (near(px, c.left() + c.width() / 3, reach) || near(px, c.left() + 2 * c.width() / 3, reach) ||
                     near(py, c.top() + c.height() / 3, reach) || near(py, c.top() + 2 * c.height() / 3, reach));
                bool onHandle = false;
                for (const auto &h : CanvasGeometry::boxHandlePositions(c)) {
                    onHandle |= std::abs(px - h.point.x()) <= handle && std::abs(py - h.point.y()) <= handle;
                }
                const bool onLabel =
                    py > c.bottom() && py < c.bottom() + 40 * dpr && std::abs(px - c.center().x()) < 70 * dpr;
                if (onBorder || onGrid || onHandle || onLabel) {
                    mask.setPixel(x, y, 255);
                    expected.setPixel(x, y, shown.pixel(x, y));  // chrome: not compared
                } else if (!c.contains(px, py)) {
                    // Outside the crop: black at 0.55 over the picture.
                    const QRgb e = expected.pixel(x, y);
                    expected.setPixel(x, y,
                                      qRgb(qRound(qRed(e) * 0.45), qRound(qGreen(e) * 0.45), qRound(qBlue(e) * 0.45)));
                }
            }
        }
        shown.save(EditorFixture::screenPath(
            QStringLiteral("crop-on-screen-dpr%1-zoom%2-%3.png").arg(dpr).arg(zoom).arg(repaints)));
        QVERIFY2(mismatch(shown, expected, shown.rect()) <= 0.01, "crop mode differs from the dimmed export");
        // The chrome is there: the crop border is white on screen.
        const QPoint border(qRound(c.left() + c.width() / 2), qRound(c.top()));
        if (shown.rect().contains(border)) {
            QVERIFY2(qGray(shown.pixel(border)) > 200, qPrintable(describe(shown.pixel(border))));
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestCanvasOnScreenX11)
#include "tst_canvas_on_screen_x11.moc"
