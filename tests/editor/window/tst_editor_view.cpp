// The editor window's content on screen: its regions, the bars following
// the document, the hand tool panning, and pictures of the whole window.

#include "editor/window/EditorWindowFakes.h"
#include "testing/EditorFixture.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "editor/window/ChromeIconButton.h"
#include "editor/window/ChromeTextButton.h"
#include "editor/window/EditorZoomControl.h"
#include "editor/window/ColorSwatch.h"
#include "editor/window/EditorBottomBar.h"
#include "editor/window/EditorCanvasArea.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorLayout.h"
#include "editor/window/EditorToolRail.h"
#include "editor/window/EditorTopBar.h"
#include "editor/window/EditorUI.h"
#include "editor/window/EditorView.h"
#include "editor/window/StyleBarSlot.h"
#include "editor/window/ToolRailButton.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace {

// Width and height are in logical units: 1440 by 900 at a ratio of 2 gives 2880 by 1800 pixels.
QImage screenshotLike(int w, int h, double dpr) {
    QImage image(int(w * dpr), int(h * dpr), QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that everything below is drawn in logical coordinates
    // whatever the ratio.
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(246, 247, 250));
    QPainter p(&image);
    p.fillRect(QRectF(0, 0, w, 40), QColor(52, 58, 72));
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the text height independent of the screen's DPI.
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(QColor(30, 30, 30));
    // Baselines run from 80 in steps of 26 while below the height; for 900 that is 32 lines, the
    // last at 886.
    for (int y = 80; y < h; y += 26) p.drawText(QPointF(30, y), QStringLiteral("Quarterly report — revenue up 12%"));
    return image;
}

Annotation arrowFrom(const QPointF &a, const QPointF &b) {
    return Annotation::make(AnnotationKind::arrow, a, b, ToolStyle{});
}

}  // namespace

// pictures() runs the whole host with a fake session and services. The tests of the bars and of
// panning put an EditorView straight on a model, and chromeControls() needs neither.
class TestEditorView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pictures of the window at two common screen sizes, with a selection
    // so the style bar's place and the bars' states show.
    void pictures_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1440x900") << QSize(1440, 900);
        QTest::newRow("1366x768") << QSize(1366, 768);
    }
    void pictures() {
        QFETCH(QSize, window);
        EditorServicesFixture fx;
        FakeEditorSession session;
        // The session must be handed its capture first, because the host is constructed from
        // session.current.
        session.hand(screenshotLike(1440, 900, 2.0), QUuid::createUuid());
        EditorHost host(session.current, session, fx.services);
        host.resize(window);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        EditorModel &model = host.model();
        model.annotationList().add(arrowFrom({200, 300}, {520, 180}));
        model.setTool(EditorTool::select);
        model.annotationList().setSelectedID(model.annotations().first().id);
        // Polls while the event loop runs, since the bar may appear late. A slot without content
        // has nothing to show and passes as well.
        QTRY_VERIFY(host.view()->styleBarSlot()->isShowing() || !host.view()->styleBarSlot()->content());
        // A fixed wait, so that the picture does not catch the bar halfway through its animation.
        QTest::qWait(250);  // the slide-in
        const QString name = QStringLiteral("editor-window-%1x%2.png").arg(window.width()).arg(window.height());
        QVERIFY(host.grab().save(EditorFixture::screenPath(name)));
        // The canvas is the image at the fitted zoom (rounded up to whole pixels).
        const QSize canvas = host.view()->canvasArea()->canvas()->size();
        // The expected size uses the logical 1440 by 900, not the 2880 by 1800 pixels. One pixel
        // of slack covers the rounding: a zoom of 0.7139 gives a height of about 642.5, which
        // becomes 643.
        QVERIFY(qAbs(canvas.width() - 1440 * model.zoom()) <= 1 && qAbs(canvas.height() - 900 * model.zoom()) <= 1);
    }

    // The bars follow the document: undo and redo, the rail's current tool
    // and Delete, the counts, the zoom texts and limits.
    void barsFollowTheDocument() {
        EditorFixture fixture;
        auto model = fixture.model(QImage(3000, 2000, QImage::Format_ARGB32));
        EditorView view(*model, {});
        view.resize(1168, 865);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        EditorTopBar *top = view.topBar();
        EditorBottomBar *bottom = view.bottomBar();
        // The width decides the fit: 1168 leaves 756 for the image, and 756 / 3000 = 0.252, while
        // the height would allow 609 / 2000 = 0.3045.
        QVERIFY(qAbs(model->zoom() - 0.252) < 1e-9);
        QCOMPARE(top->percentButton()->text(), QStringLiteral("25%"));
        QCOMPARE(bottom->percentText(), QStringLiteral("25%"));
        QCOMPARE(top->sizeText(), QStringLiteral("3000 × 2000"));
        QVERIFY(!top->undoButton()->isEnabled() && !top->redoButton()->isEnabled());
        QCOMPARE(bottom->countText(), QStringLiteral("0 annotations"));
        QVERIFY(!view.toolRail()->deleteButton()->isEnabled());
        QVERIFY(view.toolRail()->button(EditorTool::arrow)->isCurrent());
        QCOMPARE(view.toolRail()->button(EditorTool::arrow)->toolTip(), QStringLiteral("Arrow  (A)"));

        // The checks after each model change do not wait, so the bars have to be up to date by the
        // time the model call returns.
        model->annotationList().add(arrowFrom({10, 10}, {200, 200}));
        QVERIFY(top->undoButton()->isEnabled());
        QCOMPARE(bottom->countText(), QStringLiteral("1 annotation"));
        model->setTool(EditorTool::select);
        model->annotationList().setSelectedID(model->annotations().first().id);
        QVERIFY(view.toolRail()->deleteButton()->isEnabled());
        QCOMPARE(bottom->selectionText(), QStringLiteral("1 selected"));
        // The button works on the selection made above. The deletion is an undo step of its own,
        // so one undo brings the arrow back and leaves something to redo.
        QTest::mouseClick(view.toolRail()->deleteButton(), Qt::LeftButton);
        QCOMPARE(model->annotations().size(), 0);
        QTest::mouseClick(top->undoButton(), Qt::LeftButton);
        QCOMPARE(model->annotations().size(), 1);
        QVERIFY(top->redoButton()->isEnabled());
        QTest::mouseClick(view.toolRail()->button(EditorTool::pen), Qt::LeftButton);
        QCOMPARE(model->tool(), EditorTool::pen);

        // At the bottom limit only the bottom bar's button gives up.
        for (int i = 0; i < 5; ++i) QTest::mouseClick(bottom->zoomOutButton(), Qt::LeftButton);
        // Steps of 0.1 go from 0.252 to 0.152 and then stop at 0.1, so the limit is reached on the
        // second click and the other three change nothing.
        QCOMPARE(model->zoom(), 0.1);
        QVERIFY(!bottom->zoomOutButton()->isEnabled());
        QVERIFY(view.findChild<ChromeIconButton *>(QStringLiteral("topZoomOut"))->isEnabled());
        QTest::mouseClick(top->percentButton(), Qt::LeftButton);  // fit to window
        // The clicks had made the zoom the user's own; the percent button gives it back to the
        // fit, hence the starting value.
        QVERIFY(qAbs(model->zoom() - 0.252) < 1e-9);
    }

    // With the hand tool a drag on the canvas scrolls the view; with any
    // other tool the canvas gets the drag.
    void handToolPans() {
        EditorFixture fixture;
        auto model = fixture.model(QImage(1600, 1200, QImage::Format_ARGB32));
        EditorView view(*model, {});
        view.resize(1168, 865);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // At 100% the 1600 by 1200 image is larger than the 844 by 777 viewport, which gives both
        // scroll bars a range.
        view.zoom().actualSize();
        EditorCanvasArea *area = view.canvasArea();
        // The range follows from layout work that may still be pending, and setValue() clamps to
        // the maximum, so scrolling earlier could leave the bars at 0.
        QTRY_VERIFY(area->horizontalScrollBar()->maximum() > 0);
        area->horizontalScrollBar()->setValue(200);
        area->verticalScrollBar()->setValue(200);
        model->setTool(EditorTool::hand);
        QWidget *canvas = area->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mouseMove(canvas, QPoint(350, 330));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(350, 330));
        // The content follows the pointer, so the bars move against the drag: 50 to the left adds
        // 50 to 200, and 70 upwards gives 270.
        QCOMPARE(area->horizontalScrollBar()->value(), 250);
        QCOMPARE(area->verticalScrollBar()->value(), 270);
        // The drag must not reach the canvas as drawing.
        QVERIFY(model->annotations().isEmpty());
    }

    // The chrome controls' looks that carry meaning.
    void chromeControls() {
        ColorSwatch white(QColor(Qt::white), false);
        ColorSwatch almostWhite(QColor(254, 255, 255), false);
        // Only exact white gets the stronger outline; one step less red already falls back to
        // 0.15.
        QCOMPARE(ColorSwatch::outlineOpacity(white.color()), 0.4);
        QCOMPARE(ColorSwatch::outlineOpacity(almostWhite.color()), 0.15);
        ColorSwatch selected(EditorUI::palette().first(), true);
        selected.setHovering(true);
        white.setHovering(true);
        // The scale is animated, so it is polled. Waiting for the white swatch first gives the
        // selected one, hovered just before it, the same time to grow, which it must not do.
        QTRY_COMPARE(white.drawScale(), 1.08);
        QCOMPARE(selected.drawScale(), 1.0);
        QCOMPARE(EditorUI::palette().size(), 8);

        int clicks = 0;
        ChromeIconButton disabled(QStringLiteral("plus"), QStringLiteral("Zoom in"));
        QObject::connect(&disabled, &QAbstractButton::clicked, [&] { ++clicks; });
        disabled.setEnabled(false);
        // Shown so that the click is aimed at a visible button and being disabled is what holds it
        // back.
        disabled.show();
        QTest::mouseClick(&disabled, Qt::LeftButton);
        QCOMPARE(clicks, 0);
        QCOMPARE(disabled.toolTip(), QStringLiteral("Zoom in"));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorView)
#include "tst_editor_view.moc"
