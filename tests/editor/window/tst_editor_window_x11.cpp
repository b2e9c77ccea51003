// The editor window on the test session's X server, as a user meets it: a
// rectangle dragged on the canvas with the pointer stays where it was drawn
// once it is deselected, after the edits are reopened and after zooming; and
// pictures of the window with every tool, shadows on, zoomed and reopened.

#include "editor/CanvasOnScreen.h"
#include "editor/window/EditorWindowFakes.h"
#include "testing/EditorFixture.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorExport.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorCanvasArea.h"
#include "editor/window/EditorBottomBar.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorTopBar.h"
#include "editor/window/EditorUI.h"
#include "editor/inspector/EditorInspectorParts.h"
#include "editor/window/EditorView.h"
#include "editor/window/StyleBarSlot.h"

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace {

// A capture as the screen grabber delivers it, with a dark desktop corner.
QImage capture() {
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(QColor(246, 247, 250));
    QPainter p(&image);
    p.fillRect(0, 0, 1440, 40, QColor(52, 58, 72));
    p.fillRect(1040, 600, 400, 300, Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    for (int y = 80; y < 580; y += 26) p.drawText(QPointF(30, y), QStringLiteral("Quarterly report: revenue up 12%"));
    return image;
}

void drag(QWidget *w, QPoint from, QPoint to) {
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    QTest::mouseMove(w, (from + to) / 2);
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

QImage windowPixels(QWidget &window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

}  // namespace

class TestEditorWindowX11 : public QObject {
    Q_OBJECT

    struct Window {
        EditorServicesFixture fx;
        FakeEditorSession session;
        std::unique_ptr<EditorHost> host;

        explicit Window(std::optional<EditorEdits> edits = std::nullopt, const EditorViewParts &parts = {}) {
            session.hand(capture(), QUuid::createUuid(), std::move(edits));
            host = std::make_unique<EditorHost>(session.current, session, fx.services, parts);
            host->resize(1440, 900);
            host->move(0, 0);
            host->show();
        }
        EditorModel &model() { return host->model(); }
        EditorCanvas *canvas() { return host->view()->canvasArea()->canvas(); }
    };

    // The canvas on screen against the export, overall and where `area`
    // (image points) lies.
    static void verifyOnScreen(Window &w, const QRectF &area, const char *when) {
        w.canvas()->repaint();
        const QImage shown = CanvasOnScreen::grab(*w.canvas());
        const QImage expected = CanvasOnScreen::exportOfVisible(*w.canvas(), w.model());
        QCOMPARE(shown.size(), expected.size());
        const double all = CanvasOnScreen::mismatch(shown, expected, shown.rect());
        const double there =
            CanvasOnScreen::mismatch(shown, expected, CanvasOnScreen::deviceArea(*w.canvas(), w.model(), area));
        QVERIFY2(all <= 0.01 && there <= 0.01, qPrintable(QStringLiteral("%1: %2% of the canvas, %3% of the area "
                                                                         "differ from the export")
                                                              .arg(QLatin1String(when))
                                                              .arg(all * 100, 0, 'f', 1)
                                                              .arg(there * 100, 0, 'f', 1)));
    }

private Q_SLOTS:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs the test session's X server");
    }

    void rectangleStaysWhereItWasDrawn() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.host.get()));
        QTRY_VERIFY(w.model().zoom() < 1);  // fitted to the window
        EditorCanvas *canvas = w.canvas();
        QVERIFY(canvas->mapTo(w.host.get(), QPoint(0, 0)).x() > 100);  // well off the window's origin

        w.model().setTool(EditorTool::rectangle);
        w.model().style().setShadow(ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.6, 4, 6, 10});
        const QPoint from(200, 150), to(420, 300);
        drag(canvas, from, to);
        QCOMPARE(w.model().annotations().size(), 1);
        const CanvasGeometry::ViewMapping map{w.model().zoom(), QPointF(0, 0)};
        const QRectF drawn = w.model().annotations().first().boundingRect();
        QCOMPARE(map.toView(drawn).toRect(), QRect(from, QSize(to.x() - from.x(), to.y() - from.y())));
        const QRectF area = CanvasGeometry::reachedBounds(w.model().annotations().first(), w.model().imageSize());

        // Deselected by a click on empty canvas (selected, its chrome shows).
        QVERIFY(w.model().selectedID());
        QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(60, 420));
        QVERIFY(!w.model().selectedID());
        verifyOnScreen(w, area, "deselected");
        verifyOnScreen(w, area, "repainted");
        QVERIFY(windowPixels(*w.host).save(EditorFixture::screenPath(QStringLiteral("editor-x11-drawn.png"))));

        // Zoomed in, and the canvas scrolled.
        w.model().setZoom(1.5);
        QCoreApplication::processEvents();
        verifyOnScreen(w, area, "zoomed");
        QVERIFY(windowPixels(*w.host).save(EditorFixture::screenPath(QStringLiteral("editor-x11-zoomed.png"))));

        // Reopened from its saved edits.
        const EditorEdits edits = w.model().edits();
        Window again(*EditorEdits::decode(*edits.encode()));
        QVERIFY(QTest::qWaitForWindowExposed(again.host.get()));
        QCOMPARE(again.model().annotations(), edits.annotations);
        QTRY_VERIFY(again.model().zoom() < 1);
        verifyOnScreen(again, area, "reopened");
        QVERIFY(windowPixels(*again.host).save(EditorFixture::screenPath(QStringLiteral("editor-x11-reopened.png"))));
    }

    // After the window is resized the mat carries only the canvas's current
    // shadow (an old one stayed until the next zoom), and both bars show the
    // same zoom, in crop mode too.
    void resizeRepaintsTheMatAndBarsAgree() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.host.get()));
        QTRY_VERIFY(w.model().zoom() < 1);
        EditorCanvasArea *area = w.host->view()->canvasArea();
        QWidget *stage = area->widget();
        const auto staleShadow = [&]() -> QString {
            // Mat pixels more than the shadow's reach (30 + 12 below) from
            // the canvas must be the plain mat.
            QCoreApplication::processEvents();
            const QImage shown = windowPixels(*w.host);
            const QRect canvas(w.canvas()->mapTo(w.host.get(), QPoint(0, 0)), w.canvas()->size());
            const QRect reach = canvas.adjusted(-34, -34, 34, 46);
            const QRect mat(stage->mapTo(w.host.get(), QPoint(0, 0)), area->viewport()->size());
            const QColor plain = EditorUI::canvasMat();
            for (int y = mat.top() + 2; y < mat.bottom() - 2; y += 3)
                for (int x = mat.left() + 2; x < mat.right() - 2; x += 3) {
                    if (reach.contains(x, y)) continue;
                    const QColor c = shown.pixelColor(x, y);
                    if (qAbs(c.red() - plain.red()) + qAbs(c.green() - plain.green()) + qAbs(c.blue() - plain.blue()) >
                        9)
                        return QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(c.name());
                }
            return QString();
        };
        QCOMPARE(staleShadow(), QString());
        // The canvas shrinks (a new fit after a resize, a zoom out): Qt
        // repaints only its old and new rectangles, the shadow ring of the
        // old size stayed on the mat.
        w.model().setZoom(0.3);
        QTRY_COMPARE(staleShadow(), QString());
        // Smaller, then larger again, as a user drags the window's corner.
        for (const QSize size : {QSize(1240, 880), QSize(1600, 1000)}) {
            w.host->resize(size);
            QTRY_COMPARE(w.host->size(), size);
            QTRY_COMPARE(staleShadow(), QString());
            QTRY_COMPARE(w.host->view()->bottomBar()->percentText(), w.host->view()->topBar()->percentButton()->text());
        }
        QVERIFY(windowPixels(*w.host).save(EditorFixture::screenPath(QStringLiteral("editor-x11-resized.png"))));
        w.model().setTool(EditorTool::crop);
        QTRY_COMPARE(w.host->view()->bottomBar()->percentText(), w.host->view()->topBar()->percentButton()->text());
        QVERIFY(windowPixels(*w.host).save(EditorFixture::screenPath(QStringLiteral("editor-x11-crop.png"))));
    }

    // The floating style bar after the window was made smaller and larger
    // again: it is on screen, whole, with its rounded corners, and it stays
    // so through the next tool change (it vanished, then came back cut
    // through its first swatch with square corners).
    void styleBarComesBackWholeAfterAResize() {
        Window w(std::nullopt, editorInspectorParts());
        QVERIFY(QTest::qWaitForWindowExposed(w.host.get()));
        StyleBarSlot *slot = w.host->view()->styleBarSlot();
        QVERIFY(slot->content());
        const auto settled = [&] {
            return slot->isVisible() && slot->y() == 12 && !slot->graphicsEffect()->isEnabled();
        };
        // Whole: its content's width, inside the canvas, and the corners of
        // its rounded shape show the mat behind it on screen.
        const auto faults = [&]() -> QString {
            QCoreApplication::processEvents();
            const QRect inParent = slot->geometry();
            if (!slot->parentWidget()->rect().contains(inParent))
                return QStringLiteral("slot %1,%2 %3x%4 outside its %5x%6 parent")
                    .arg(inParent.x())
                    .arg(inParent.y())
                    .arg(inParent.width())
                    .arg(inParent.height())
                    .arg(slot->parentWidget()->width())
                    .arg(slot->parentWidget()->height());
            if (slot->width() < slot->sizeHint().width())
                return QStringLiteral("slot %1 wide, its content needs %2")
                    .arg(slot->width())
                    .arg(slot->sizeHint().width());
            const QImage shown = windowPixels(*w.host);
            const qreal ratio = shown.devicePixelRatio();
            const QRect r(slot->mapTo(w.host.get(), QPoint(0, 0)), slot->size());
            const QColor mat = EditorUI::canvasMat();
            const QColor middle = shown.pixelColor(QPoint(r.center().x(), r.bottom() - 3) * ratio);
            if (qAbs(middle.red() - mat.red()) < 30)
                return QStringLiteral("no bar on screen at its place (%1)").arg(middle.name());
            for (const QPoint corner : {r.topLeft() + QPoint(1, 1), r.topRight() + QPoint(-1, 1),
                                        r.bottomLeft() + QPoint(1, -1), r.bottomRight() + QPoint(-1, -1)}) {
                const QColor c = shown.pixelColor(corner * ratio);
                if (qAbs(c.red() - mat.red()) + qAbs(c.green() - mat.green()) + qAbs(c.blue() - mat.blue()) > 30)
                    return QStringLiteral("square corner at %1,%2 (%3)").arg(corner.x()).arg(corner.y()).arg(c.name());
            }
            return QString();
        };
        w.model().setTool(EditorTool::rectangle);
        QTRY_VERIFY(settled());
        QTRY_COMPARE(faults(), QString());
        const QSize large = w.host->size();
        w.host->resize(w.host->minimumSize());
        QTRY_COMPARE(w.host->size(), w.host->minimumSize());
        QTRY_COMPARE(faults(), QString());
        w.host->resize(large);
        QTRY_COMPARE(w.host->size(), large);
        QTRY_COMPARE(faults(), QString());
        w.model().setTool(EditorTool::ellipse);
        QTRY_VERIFY(settled());
        QTRY_COMPARE(faults(), QString());
        // As the user drags the window's edge: the window manager sets each
        // size, a little wider each time. The canvas moves to stay centred,
        // and the mat behind it was painted over the bar.
        w.host->resize(w.host->minimumSize());
        QTRY_COMPARE(w.host->size(), w.host->minimumSize());
        for (const int wider : {32, 64, 200}) {
            const QSize size = w.host->minimumSize() + QSize(wider, 0);
            QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                       {QStringLiteral("windowsize"), QString::number(w.host->winId()),
                                        QString::number(size.width()), QString::number(size.height())}),
                     0);
            QTRY_COMPARE(w.host->size(), size);
            QTRY_COMPARE(faults(), QString());
        }
        QVERIFY(
            windowPixels(*w.host).save(EditorFixture::screenPath(QStringLiteral("editor-x11-style-bar-resized.png"))));
    }

    // Pictures to look at: one annotation of each kind with shadows, the
    // window with every tool chosen in turn.
    void picturesOfEveryTool() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(w.host.get()));
        EditorModel &model = w.model();
        const ShadowStyle shadow{RGBAColor{0, 0, 0, 1}, 0.5, 4, 6, 10};
        int i = 0;
        for (const AnnotationKind kind : AnnotationKinds::allCases()) {
            const QPointF at(80 + (i % 4) * 320, 120 + (i / 4) * 230);
            Annotation a = Annotation::make(kind, at, at + QPointF(220, 140), ToolStyle{});
            if (AnnotationKinds::isFreehand(kind)) {
                for (int k = 0; k <= 40; ++k) a.points << at + QPointF(k * 5.5, 60 + 40 * std::sin(k * 0.3));
            }
            if (kind == AnnotationKind::text) a.text = QStringLiteral("Shadowed note");
            if (kind == AnnotationKind::spotlight) a.style.opacity = 0.3;
            if (!AnnotationKinds::isRedaction(kind)) a.style.shadow = shadow;
            model.annotationList().add(a);
            ++i;
        }
        model.prepareRedactionsForExport();
        for (const EditorTool tool : EditorTools::allCases()) {
            model.setTool(tool);
            QCoreApplication::processEvents();
            w.canvas()->repaint();
            const QString name = QStringLiteral("editor-x11-tool-%1.png").arg(EditorTools::rawValue(tool));
            QVERIFY(windowPixels(*w.host).save(EditorFixture::screenPath(name)));
        }
        model.setTool(EditorTool::select);
        QCoreApplication::processEvents();
        verifyOnScreen(w, model.imageRect(), "every kind");
        const QImage exported = EditorExport::renderImage(model);
        QVERIFY(!exported.hasAlphaChannel());  // the capture is opaque, and so is its export
        QVERIFY(exported.save(EditorFixture::screenPath(QStringLiteral("editor-x11-export.png"))));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorWindowX11)
#include "tst_editor_window_x11.moc"
