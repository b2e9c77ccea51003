/*
 * Drives a CanvasController with the pointer calls a view would make (press, drag, release, hover,
 * double-click) and checks what they leave in the model: annotations, selection, tool, pending
 * crop and undo stack. A test calls canvas() first to get a fresh model and controller, sets a
 * tool or adds annotations, then runs gestures through drag() or click(). These take image points
 * and map them to view points, so the same gesture can be replayed at another zoom. Hit testing is
 * checked apart from the controller, straight on annotations. Many tests chain gestures, each
 * starting from the state the one before left, so their steps can't be reordered.
 */
#include "testing/EditorFixture.h"

#include "editor/model/CanvasController.h"
#include "editor/model/CanvasHitTesting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <cmath>

using CanvasGeometry::Handle;
using Kind = CanvasController::Interaction::Kind;

#include "testing/AnnotationMetaType.h"
// Lets Handle be a data column: addColumn and QFETCH carry values in a QVariant, which needs the
// type registered.
Q_DECLARE_METATYPE(CanvasGeometry::Handle)

namespace {

// A new QImage of a given size holds uninitialized pixels, so the fill is what makes the picture
// predictable.
QImage image(int w, int h, QColor color = Qt::white) {
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(color);
    return out;
}

// The width is set explicitly because hit tolerance depends on it: the rows below expect 10 at
// width 4 and 8 at width 1.
Annotation shape(AnnotationKind kind, QPointF start, QPointF end, double width = 4) {
    Annotation a = Annotation::make(kind, start, end, ToolStyle{});
    a.style.strokeWidth = width;
    return a;
}

}  // namespace

// Each test function, and each data row of one, gets its own fixture from init(). The model and
// controller are made on demand by canvas(), which a test may call again to start over, as
// resizeByHandles does for its second zoom.
class TestCanvasController : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;
    // Declared before the controller, which is built on it: members are destroyed in reverse
    // order, so the controller goes first.
    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<CanvasController> m_canvas;

    // A 400 × 300 document at zoom `scale`.
    CanvasController &canvas(double scale = 1, QImage picture = image(400, 300)) {
        // The old controller goes before the model it was built on is replaced; assigning the
        // model first would destroy it under a live controller.
        m_canvas.reset();
        m_model = m_fx->model(std::move(picture));
        m_model->setZoom(scale);
        m_canvas = std::make_unique<CanvasController>(*m_model);
        return *m_canvas;
    }

    // A drag in image points: press, the moves, release.
    void drag(const QList<QPointF> &points) {
        // Taken once, before the press, so that one mapping serves the whole gesture. It depends
        // on zoom and tool (the crop tool shows a margin round the image), so set both before
        // calling this.
        const auto map = m_canvas->mapping();
        m_canvas->press(map.toView(points.first()));
        // The press already used the first point, so the moves start at index 1. A single point
        // gives no moves at all, which is how click() works.
        for (qsizetype i = 1; i < points.size(); ++i) m_canvas->drag(map.toView(points[i]));
        m_canvas->release(map.toView(points.last()));
    }
    void click(QPointF p) { drag({p}); }

    // QCOMPARE leaves the enclosing function with a bare return, which does not compile in one
    // that returns a reference; the lambda gives it a void function to return from.
    const Annotation &only() {
        [&] { QCOMPARE(m_model->annotations().size(), 1); }();
        return m_model->annotations().first();
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no annotations, history
    // or log lines carry over between them.
    void init() { m_fx = std::make_unique<EditorFixture>(); }
    // Runs after each test, a failed one too. The controller goes before its model, and both
    // before the next init() replaces the fixture they came from.
    void cleanup() {
        m_canvas.reset();
        m_model.reset();
    }

    // ---- hit testing

    void hitTesting_data() {
        // Distances are in image points, and the limit itself counts as a hit: at width 4 a point
        // 10 away hits and one 10.5 away does not.
        QTest::addColumn<Annotation>("annotation");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("hit");
        const Annotation line = shape(AnnotationKind::line, {0, 0}, {100, 0});
        QTest::newRow("line, width 4: tolerance 10") << line << QPointF(50, 10) << true;
        QTest::newRow("line, just outside") << line << QPointF(50, 10.5) << false;
        // 8 beyond the end at (100, 0), so the tolerance reaches round the ends as well as along
        // the sides.
        QTest::newRow("line, past its end") << line << QPointF(108, 0) << true;
        QTest::newRow("line, width 1: tolerance 8")
            << shape(AnnotationKind::line, {0, 0}, {100, 0}, 1) << QPointF(50, 8.5) << false;
        // With start and end equal there is no direction to project onto, so the distance to the
        // point itself decides: (6, 6) away is about 8.5, within 10.
        QTest::newRow("zero-length arrow")
            << shape(AnnotationKind::arrow, {20, 20}, {20, 20}) << QPointF(26, 26) << true;
        // The centre is 25 from the nearest edge, far over the tolerance, so it is the area that
        // hits and not just the border.
        QTest::newRow("unfilled rectangle, inside")
            << shape(AnnotationKind::rectangle, {10, 10}, {90, 60}) << QPointF(50, 35) << true;
        QTest::newRow("rectangle, within tolerance")
            << shape(AnnotationKind::rectangle, {10, 10}, {90, 60}) << QPointF(99, 35) << true;
        Annotation pen = shape(AnnotationKind::pen, {}, {});
        pen.points = {{0, 0}, {50, 50}, {100, 0}};
        // The second segment lies on x + y = 100; (75, 30) is 5 / √2, about 3.5, away from it.
        QTest::newRow("pen, near its second segment") << pen << QPointF(75, 30) << true;
        // About 28 from both segments: a stroke is hit along its path, unlike a rectangle, which
        // is hit anywhere in its box.
        QTest::newRow("pen, inside its box but off the path") << pen << QPointF(50, 10) << false;
        Annotation dot = shape(AnnotationKind::pen, {}, {});
        // One point makes no segment, so even a press exactly on it is expected to miss.
        dot.points = {{10, 10}};
        QTest::newRow("pen of one point") << dot << QPointF(10, 10) << false;
    }
    void hitTesting() {
        QFETCH(Annotation, annotation);
        QFETCH(QPointF, point);
        QFETCH(bool, hit);
        QCOMPARE(CanvasHitTesting::hits(annotation, point), hit);
        // A list of one must agree with the plain test, so hitTest() adds no rule of its own
        // beyond choosing among several.
        QCOMPARE(CanvasHitTesting::hitTest({annotation}, point).has_value(), hit);
    }

    // List order is paint order, so where shapes overlap the later one wins. (75, 75) lies in
    // both; (25, 25) is 25 short of the upper shape on each axis, outside its tolerance, and falls
    // to the lower one.
    void topmostWins() {
        const Annotation below = shape(AnnotationKind::rectangle, {0, 0}, {100, 100});
        const Annotation above = shape(AnnotationKind::rectangle, {50, 50}, {150, 150});
        QCOMPARE(CanvasHitTesting::hitTest({below, above}, {75, 75}), std::optional<QUuid>(above.id));
        QCOMPARE(CanvasHitTesting::hitTest({below, above}, {25, 25}), std::optional<QUuid>(below.id));
        QCOMPARE(CanvasHitTesting::hitTest({below, above}, {300, 300}), std::nullopt);
    }

    // ---- creating, per tool

    void createByClickAndDrag_data() {
        // Tells clicks from drags for the tools that create something. A click with a box tool
        // places a default 120 × 90 box at the press; a drag takes the dragged size, however
        // small.
        QTest::addColumn<EditorTool>("tool");
        // Per axis, at zoom 2: 5 view points make 2.5 image points, hence the 2.5 × 2.5 boxes. The
        // distance along the diagonal is about 7.1 for 5 and 4.2 for 3, and the latter still
        // counts as a click.
        QTest::addColumn<double>("dragViewPoints");
        QTest::addColumn<QRectF>("box");  // expected bounding box
        QTest::addColumn<EditorTool>("toolAfter");
        QTest::addColumn<bool>("selectedAfter");
        QTest::newRow("rectangle click: 120 × 90")
            << EditorTool::rectangle << 0.0 << QRectF(100, 80, 120, 90) << EditorTool::select << true;
        QTest::newRow("rectangle, 3-point drag is a click")
            << EditorTool::rectangle << 3.0 << QRectF(100, 80, 120, 90) << EditorTool::select << true;
        QTest::newRow("rectangle, 5-point drag")
            << EditorTool::rectangle << 5.0 << QRectF(100, 80, 2.5, 2.5) << EditorTool::select << true;
        QTest::newRow("ellipse click") << EditorTool::ellipse << 0.0 << QRectF(100, 80, 120, 90) << EditorTool::select
                                       << true;
        QTest::newRow("spotlight click") << EditorTool::spotlight << 0.0 << QRectF(100, 80, 120, 90)
                                         << EditorTool::select << true;
        QTest::newRow("blur, 5-point drag")
            << EditorTool::blur << 5.0 << QRectF(100, 80, 2.5, 2.5) << EditorTool::select << true;
        QTest::newRow("pixelate click") << EditorTool::pixelate << 0.0 << QRectF(100, 80, 120, 90) << EditorTool::select
                                        << true;
        // Segments get no default size: a click leaves start and end at the same point.
        QTest::newRow("arrow click: zero length")
            << EditorTool::arrow << 0.0 << QRectF(100, 80, 0, 0) << EditorTool::select << true;
        QTest::newRow("line, 5-point drag")
            << EditorTool::line << 5.0 << QRectF(100, 80, 2.5, 2.5) << EditorTool::select << true;
        // The stroke tools stay active so that the next stroke can follow at once, where the shape
        // tools hand over to select.
        QTest::newRow("pen click: a dot, pen stays")
            << EditorTool::pen << 0.0 << QRectF(100, 80, 0, 0) << EditorTool::pen << true;
        QTest::newRow("highlighter drag, highlighter stays")
            << EditorTool::highlighter << 5.0 << QRectF(100, 80, 2.5, 2.5) << EditorTool::highlighter << true;
        // The release is at 100 + 5 / 2 = 102.5 across and 82.5 down, and the circle is centred
        // there and not on the press. Counters are the one kind here left unselected.
        QTest::newRow("counter: centred on the release, radius 27")
            << EditorTool::counter << 5.0 << QRectF(102.5 - 27, 82.5 - 27, 54, 54) << EditorTool::counter << false;
    }
    void createByClickAndDrag() {
        QFETCH(EditorTool, tool);
        QFETCH(double, dragViewPoints);
        QFETCH(QRectF, box);
        QFETCH(EditorTool, toolAfter);
        QFETCH(bool, selectedAfter);
        canvas(2);  // drags are measured in view points
        m_model->setTool(tool);
        const QPointF at(100, 80);
        const QPointF end = at + QPointF(dragViewPoints, dragViewPoints) / 2;
        // With a distance of 0 the three points coincide, so moves that go nowhere must still end
        // as a click.
        drag({at, (at + end) / 2, end});
        const Annotation &a = only();
        QCOMPARE(a.boundingRect(), box);
        QCOMPARE(m_model->tool(), toolAfter);
        QCOMPARE(m_model->selectedID().has_value(), selectedAfter);
        // The release has to clear both, or the next press would start with a stale draft or
        // gesture.
        QVERIFY(!m_canvas->draft() && !m_canvas->interaction());
        QCOMPARE(m_model->history().undoStack().size(), 1);  // add took the one checkpoint
    }

    void newAnnotationsTakeTheWholeLiveStyle() {
        canvas();
        m_model->setTool(EditorTool::highlighter);
        m_model->style().setOpacity(1);
        m_model->style().setShadow(ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 2, 2, 4});
        m_model->style().setFill(RGBAColor{0, 1, 0, 1});
        drag({{10, 10}, {40, 10}});
        // The style asks for 1 and the stroke gets 0.4, while shadow and fill pass through
        // unchanged.
        QCOMPARE(only().style.opacity, 0.4);  // the highlighter's cap
        QCOMPARE(only().style.shadow, m_model->style().shadow());
        QCOMPARE(only().style.fill, m_model->style().fill());
        // Below the cap the chosen value is kept: the smaller of 0.3 and 0.4.
        m_model->style().setOpacity(0.3);
        // The highlighter is still the tool, so this draws a second stroke, found at index 1.
        drag({{10, 50}, {40, 50}});
        QCOMPARE(m_model->annotations()[1].style.opacity, 0.3);

        m_model->setTool(EditorTool::text);
        m_model->style().setFontName(QStringLiteral("DejaVu Sans Mono"));
        m_model->style().setTextBackground(RGBAColor{1, 1, 0, 1});
        m_model->style().setTextPadding(6.0);
        click({50, 200});
        // New annotations go to the end of the list, after the two strokes.
        const Annotation &text = m_model->annotations().last();
        QCOMPARE(text.style.fontName, std::optional<QString>(QStringLiteral("DejaVu Sans Mono")));
        QCOMPARE(text.style.textBackground, (std::optional<RGBAColor>(RGBAColor{1, 1, 0, 1})));
        QCOMPARE(text.style.textPadding, std::optional<double>(6.0));
    }

    void countersNumberOnAndSelectNothing() {
        canvas();
        m_model->setTool(EditorTool::counter);
        m_model->style().setFontSize(10);  // radius max(9, 14)
        // Needs no tool change between clicks, since the counter tool stays active. The centres
        // are at x = 50, 110 and 170, and the numbers count up from 1.
        for (int i = 0; i < 3; ++i) click({50.0 + 60 * i, 50});
        QCOMPARE(m_model->annotations().size(), 3);
        for (int i = 0; i < 3; ++i) QCOMPARE(m_model->annotations()[i].number, int64_t(i + 1));
        // The radius is the larger value, 14: 50 - 14 = 36, and 28 across.
        QCOMPARE(m_model->annotations()[0].boundingRect(), QRectF(36, 36, 28, 28));
        QVERIFY(!m_model->selectedID());
    }

    void penStrokeKeepsEveryPoint() {
        canvas();
        m_model->setTool(EditorTool::pen);
        QList<QPointF> path;
        for (int i = 0; i < 50; ++i) path << QPointF(10 + i * 3, 100 + 20 * std::sin(i * 0.3));
        // Points go in unmapped: at zoom 1, outside the crop tool, view and image points coincide.
        m_canvas->press(path.first());
        for (qsizetype i = 1; i < path.size(); ++i) {
            m_canvas->drag(path[i]);
            // The press put in the first point, so after move i the draft holds i + 1 points.
            QCOMPARE(m_canvas->draft()->points.size(), i + 1);  // the draft grows as it is drawn
            QVERIFY(m_canvas->scene().creating);
        }
        m_canvas->release(path.last());
        // The release comes at the last move's position and must not add that point a second time.
        QCOMPARE(only().points, path);
        QCOMPARE(m_model->tool(), EditorTool::pen);
    }

    // ---- select, move, resize

    void pressSelectsAndMovesFromTheOriginal() {
        canvas();
        m_model->annotationList().add(shape(AnnotationKind::rectangle, {10, 10}, {60, 60}));
        m_model->annotationList().add(shape(AnnotationKind::ellipse, {40, 40}, {100, 100}));
        m_model->style().setColor(RGBAColor{0, 0, 1, 1});
        m_model->setTool(EditorTool::select);
        // Starts with nothing selected, so the selection checked below can only come from the
        // press.
        m_model->annotationList().setSelectedID(std::nullopt);
        const int checkpoints = int(m_model->history().undoStack().size());

        // Each move is applied to the shape as it was at the press, by the whole distance from
        // there: (70, 60) - (50, 50) = (20, 10) takes the ellipse from (40, 40) to (60, 50).
        // Adding up the distances of the single moves would carry it too far.
        drag({{50, 50}, {51, 50.5}, {60, 55}, {70, 60}});  // the overlap: the ellipse, drawn last
        const Annotation &moved = m_model->annotations()[1];
        QCOMPARE(moved.boundingRect(), QRectF(60, 50, 60, 60));
        QCOMPARE(m_model->selectedID(), std::optional<QUuid>(moved.id));
        QCOMPARE(m_model->style().color(), moved.style.color);  // the style bar shows the selection's style
        // One checkpoint for the whole drag, however many moves it had, so the single undo below
        // returns to the starting place.
        QCOMPARE(m_model->history().undoStack().size(), checkpoints + 1);
        m_model->history().undo();
        QCOMPARE(m_model->annotations()[1].boundingRect(), QRectF(40, 40, 60, 60));
    }

    // A click that does not move takes no checkpoint, so it keeps what
    // undo put on the redo stack.
    void clickAfterUndoKeepsRedo() {
        canvas();
        m_model->annotationList().add(shape(AnnotationKind::rectangle, {10, 10}, {60, 60}));
        m_model->annotationList().add(shape(AnnotationKind::rectangle, {100, 10}, {160, 60}));
        // Takes the second rectangle away and leaves it on the redo stack, which a new checkpoint
        // would empty.
        m_model->history().undo();
        QVERIFY(m_model->history().canRedo());
        m_model->setTool(EditorTool::select);
        click({30, 30});
        QVERIFY(m_model->selectedID());
        QVERIFY(m_model->history().canRedo());
        m_model->history().redo();
        QCOMPARE(m_model->annotations().size(), 2);
    }

    void dragFromEmptyCanvasPicksUpWhatItReaches() {
        canvas();
        m_model->annotationList().add(shape(AnnotationKind::rectangle, {100, 100}, {150, 150}));
        m_model->setTool(EditorTool::select);
        // The press and the first move are 80 and 40 from the box, so nothing is picked up yet.
        // Counting the move from the press would shift the box by 90 instead of 15.
        drag({{20, 120}, {60, 120}, {95, 120}, {110, 120}});
        // Reached at x = 95 (within the tolerance of 10), moved 15 from there.
        QCOMPARE(only().boundingRect(), QRectF(115, 100, 50, 50));
    }

    void resizeByHandles_data() {
        // Side handles change one axis and ignore the other: "right" is dragged to (250, 300), yet
        // the height stays 50. Corner handles change both, with the opposite corner fixed.
        QTest::addColumn<Handle>("handle");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<QRectF>("box");
        // A 100 × 50 rectangle at (100, 100).
        QTest::newRow("topLeft") << Handle::topLeft << QPointF(90, 80) << QRectF(90, 80, 110, 70);
        QTest::newRow("top") << Handle::top << QPointF(170, 90) << QRectF(100, 90, 100, 60);
        QTest::newRow("topRight") << Handle::topRight << QPointF(220, 95) << QRectF(100, 95, 120, 55);
        QTest::newRow("right") << Handle::right << QPointF(250, 300) << QRectF(100, 100, 150, 50);
        QTest::newRow("bottomRight") << Handle::bottomRight << QPointF(210, 170) << QRectF(100, 100, 110, 70);
        QTest::newRow("bottom") << Handle::bottom << QPointF(0, 180) << QRectF(100, 100, 100, 80);
        QTest::newRow("bottomLeft") << Handle::bottomLeft << QPointF(80, 160) << QRectF(80, 100, 120, 60);
        QTest::newRow("left") << Handle::left << QPointF(120, 0) << QRectF(120, 100, 80, 50);
        // The fixed corner is (200, 150). Dragging past it to (250, 180) gives a box from there to
        // the pointer, 50 × 30, and not one of negative size.
        QTest::newRow("topLeft past the far corner flips")
            << Handle::topLeft << QPointF(250, 180) << QRectF(200, 150, 50, 30);
    }
    void resizeByHandles() {
        QFETCH(Handle, handle);
        QFETCH(QPointF, to);
        QFETCH(QRectF, box);
        // The gestures are in image points, so both zooms must give the same box; only the reach
        // of the handles changes.
        for (double zoom : {1.0, 2.0}) {
            canvas(zoom);
            Annotation rect = shape(AnnotationKind::rectangle, {100, 100}, {200, 150});
            m_model->annotationList().add(rect);
            // The handles of the selected shape must win over the body of a shape above it;
            // otherwise the press would pick the ellipse.
            m_model->annotationList().add(
                shape(AnnotationKind::ellipse, {80, 80}, {220, 170}));  // on top of the handles
            m_model->setTool(EditorTool::select);
            m_model->annotationList().setSelectedID(m_model->annotations()[0].id);
            QPointF grab;
            for (const auto &h : CanvasGeometry::handlePositions(m_model->annotations()[0])) {
                if (h.handle == handle) grab = h.point;
            }
            // Grabbed from within the handle radius: 11 view points is 5.5 image points at zoom 2.
            grab += QPointF(7, 7) / zoom;
            // The side lands on the pointer itself: the 7 point offset of the grab is not kept, so
            // the expected boxes end exactly at "to".
            drag({grab, (grab + to) / 2, to});
            const Annotation &a = m_model->annotations()[0];
            QCOMPARE(a.boundingRect(), box);
            // Holds for the flipped row too: start and end are put in order, not left crossed.
            QCOMPARE(a.start, box.topLeft());
            // Two adds and one resize. canvas() makes a new model for each zoom, so the count
            // starts over.
            QCOMPARE(m_model->history().undoStack().size(), 3);
        }
    }

    void segmentEnds() {
        canvas();
        m_model->annotationList().add(shape(AnnotationKind::arrow, {10, 10}, {100, 100}));
        m_model->setTool(EditorTool::select);
        m_model->annotationList().setSelectedID(only().id);
        // Pressed about 2.8 from the end point, within handle reach. The end jumps to the pointer
        // and the start stays where it was.
        drag({{102, 98}, {150, 120}});
        QCOMPARE(only().start, QPointF(10, 10));
        QCOMPARE(only().end, QPointF(150, 120));
        drag({{12, 8}, {0, 40}});
        QCOMPARE(only().start, QPointF(0, 40));

        // Away from the handles, near the shaft, the press moves the arrow.
        drag({{75, 85}, {76, 86}});
        // The arrow now runs from (0, 40) to (150, 120), so its middle is (75, 80) and the press
        // is 5 below it. The whole arrow moves by (1, 1), so a move needs no minimum distance.
        QCOMPARE(only().start, QPointF(1, 41));
    }

    void undoAndRedoOfInteractions() {
        canvas();
        m_model->setTool(EditorTool::rectangle);
        // Leaves the rectangle selected with the select tool active, which the next two drags rely
        // on.
        drag({{10, 10}, {60, 60}});  // add
        drag({{30, 30}, {40, 30}});  // move by 10
        // After the move the corner is at (70, 60), so the press is 10 below it, still within the
        // handle's reach of 11. The corner goes to (90, 80), giving 70 × 70.
        drag({{70, 70}, {90, 80}});  // resize from bottomRight
        QCOMPARE(only().boundingRect(), QRectF(20, 10, 70, 70));
        m_model->history().undo();
        QCOMPARE(only().boundingRect(), QRectF(20, 10, 50, 50));
        m_model->history().undo();
        QCOMPARE(only().boundingRect(), QRectF(10, 10, 50, 50));
        m_model->history().undo();
        QVERIFY(m_model->annotations().isEmpty());
        m_model->history().redo();
        m_model->history().redo();
        m_model->history().redo();
        QCOMPARE(only().boundingRect(), QRectF(20, 10, 70, 70));
    }

    // ---- crop

    void cropGestures() {
        // The bounds are the image with a margin of 120 on each side: 400 + 240 by 300 + 240. Each
        // gesture below starts from the crop the one before left, so changing one shifts the
        // expected numbers of those after it.
        canvas();  // 400 × 300, bounds (-120, -120, 640, 540)
        m_model->setTool(EditorTool::crop);
        QCOMPARE(m_model->crop().pendingCrop(), std::optional<QRectF>(QRectF(0, 0, 400, 300)));
        QCOMPARE(m_canvas->viewRect(), QRectF(-120, -120, 640, 540));
        // Empties the log so that each take() below returns just the lines of the gesture before
        // it.
        m_fx->log().take();

        drag({{200, 150}, {210, 160}});  // inside: moves it, sliding along the bounds
        // The crop may reach outside the image, here to x = 410 of 400; only the bounds hold it.
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(10, 10, 400, 300));
        QCOMPARE(m_fx->log().take(),
                 (QStringList{QString::fromUtf8("move selection (0,0 400×300)"),
                              QString::fromUtf8("selection now (10,10 400×300) — not applied yet")}));

        // The press is outside the crop (10, 10, 400 × 300), so it starts a new one: from (-50,
        // -50) to (200, 150) is 250 × 200.
        drag({{-50, -50}, {100, 100}, {200, 150}});  // in the margin: a new selection
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(-50, -50, 250, 200));
        QCOMPARE(m_fx->log().take(),
                 (QStringList{QString::fromUtf8("draw new selection from (-50.0,-50.0) — outside (10,10 400×300)"),
                              QString::fromUtf8("selection now (-50,-50 250×200) — not applied yet")}));

        drag({{200, 150}, {300, 250}});  // the bottomRight handle
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(-50, -50, 350, 300));
        QVERIFY(m_fx->log().take().first().startsWith(QStringLiteral("grab handle bottomRight on ")));

        // The top edge is at y = -50, 4 from the press, and goes to the pointer's y = 0. The
        // bottom stays at 250, so the height shrinks from 300 to 250.
        drag({{100, -46}, {100, 0}});  // within 8 of the top edge, far from its handles
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(-50, 0, 350, 250));
        QVERIFY(m_fx->log().take().first().startsWith(QStringLiteral("grab edge top on ")));

        // A move keeps the size and stops at the bounds, unlike a new selection, which is cut off
        // there.
        drag({{100, 100}, {-1000, 100}});  // far past the left of the bounds: stops there, same size
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(-120, 0, 350, 250));

        drag({{-100, -100}, {-98, -98}});  // a click outside: back to the image without a crop
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(0, 0, 400, 300));

        // The bounds end at (520, 420), so the crop is cut to 520 - 450 = 70 by 420 - 280 = 140.
        // The first small move, which would be a click if released there, does not stop the drag.
        drag({{450, 280}, {452, 282}, {600, 500}});  // a small one dragged off the bounds
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(450, 280, 70, 140));
        // 10 × 10 is far enough to be a drag and not the click that resets the crop, but too small
        // to keep, so it grows to 16 × 16 from its top left corner.
        drag({{-20, -20}, {-15, -15}, {-10, -10}});  // under 16 × 16 widens on release
        QCOMPARE(*m_model->crop().pendingCrop(), QRectF(-20, -20, 16, 16));
        QCOMPARE(m_model->history().undoStack().size(), 0);  // crop drags take no checkpoint
    }

    void cropHoverAndCursor() {
        canvas();
        m_model->setTool(EditorTool::crop);
        const auto map = m_canvas->mapping();
        // No hover has come yet, so the cursor is the plain arrow even with the crop tool.
        QCOMPARE(m_canvas->cursor(), CanvasController::Cursor::arrow);
        m_canvas->hover(map.toView({395, 295}));
        QCOMPARE(m_canvas->hoveredCropHandle(), std::optional<Handle>(Handle::bottomRight));
        QCOMPARE(m_canvas->scene().activeCropHandle, std::optional<Handle>(Handle::bottomRight));
        QCOMPARE(m_canvas->cursor(), CanvasController::Cursor::pointingHand);
        m_canvas->hover(map.toView({200, 150}));
        QCOMPARE(m_canvas->cursor(), CanvasController::Cursor::crosshair);
        // During a resize its handle stays emphasized wherever the pointer goes.
        m_canvas->press(map.toView({400, 300}));
        m_canvas->drag(map.toView({300, 200}));
        // The last hover was in the middle of the crop, so the emphasis comes from the running
        // resize and not from the hovered handle.
        QCOMPARE(m_canvas->scene().activeCropHandle, std::optional<Handle>(Handle::bottomRight));
        m_canvas->release(map.toView({300, 200}));

        m_model->setTool(EditorTool::hand);
        QCOMPARE(m_canvas->cursor(), CanvasController::Cursor::openHand);
        m_model->setTool(EditorTool::eyedropper);
        QCOMPARE(m_canvas->cursor(), CanvasController::Cursor::crosshair);
        m_model->setTool(EditorTool::arrow);
        QCOMPARE(m_canvas->cursor(), CanvasController::Cursor::arrow);
    }

    // ---- eyedropper

    void eyedropperSamplesAndCopies() {
        QImage picture = image(400, 300, Qt::white);
        // Two single marked pixels on white: sampling a neighbour by mistake gives white. The
        // positions used below, such as (10.5, 10.5), are pixel centres.
        picture.setPixelColor(10, 10, QColor(255, 0, 0));
        picture.setPixelColor(20, 10, QColor(0, 0, 255));
        canvas(1, picture);
        m_model->setTool(EditorTool::eyedropper);
        m_canvas->hover(QPointF(10.5, 10.5));  // the live sample follows the pointer
        QCOMPARE(m_model->eyedropper().sampledColor()->hex(), QStringLiteral("#FF0000"));
        // The clipboard outlives a test, so it is emptied to make sure the text checked below was
        // put there by this release.
        QGuiApplication::clipboard()->clear();
        m_canvas->press(QPointF(10.5, 10.5));
        m_canvas->drag(QPointF(20.5, 10.5));
        QCOMPARE(m_model->eyedropper().sampledColor()->hex(), QStringLiteral("#0000FF"));
        // Let go over the red pixel after the drag sampled the blue one: the colour under the
        // release is copied, not the last one sampled while dragging.
        m_canvas->release(QPointF(10.5, 10.5));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("#FF0000"));
        QVERIFY(m_model->annotations().isEmpty());
    }

    // ---- text editing

    void textBoxLifecycle() {
        canvas();
        m_model->setTool(EditorTool::text);
        // Creates the box, opens it for typing and switches to select, all in one click.
        click({50, 50});
        const QUuid id = only().id;
        QCOMPARE(m_canvas->textEditing().editingTextID(), std::optional<QUuid>(id));
        QCOMPARE(m_model->tool(), EditorTool::select);
        QVERIFY(!m_canvas->textEditing().focusedText());
        QCoreApplication::processEvents();  // focus arrives once the box exists
        QCOMPARE(m_canvas->textEditing().focusedText(), std::optional<QUuid>(id));

        m_canvas->textEditing().setText(id, QStringLiteral("H"));
        // Each call replaces the whole text, as an edit field reports it, so "Hi" follows "H" and
        // is not appended to it.
        m_canvas->textEditing().setText(id, QStringLiteral("Hi"));
        QCOMPARE(m_canvas->textEditing().text(id), QStringLiteral("Hi"));
        // true ends the typing and deselects; false, used for Escape below, ends it and keeps the
        // selection.
        m_canvas->textEditing().commit(true);  // Return
        QVERIFY(!m_canvas->textEditing().editingTextID() && !m_model->selectedID());
        QCOMPARE(only().text, QStringLiteral("Hi"));
        m_model->history().undo();  // the checkpoint add took: the whole box goes
        QVERIFY(m_model->annotations().isEmpty());
    }

    // Whichever way the typing ends, a box with nothing but white space goes, and line breaks and
    // tabs count as white space.
    void emptyOrBlankTextIsRemoved_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("ending");  // 0 Return, 1 Escape, 2 focus loss, 3 press outside
        QTest::newRow("nothing, Escape") << QString() << 1;
        QTest::newRow("spaces, focus loss") << QStringLiteral("   ") << 2;
        QTest::newRow("blank lines, press outside") << QStringLiteral(" \n\t") << 3;
        QTest::newRow("nothing, Return") << QString() << 0;
    }
    void emptyOrBlankTextIsRemoved() {
        QFETCH(QString, typed);
        QFETCH(int, ending);
        canvas();
        m_model->setTool(EditorTool::text);
        click({50, 50});
        // Lets the focus arrive first, so that the focus-loss row really takes it away from the
        // box.
        QCoreApplication::processEvents();
        const QUuid id = only().id;
        // With nothing typed, setText() is never called, so these rows also cover a box still as
        // the click created it.
        if (!typed.isEmpty()) m_canvas->textEditing().setText(id, typed);
        if (ending == 0) m_canvas->textEditing().commit(true);
        if (ending == 1) m_canvas->textEditing().commit(false);
        if (ending == 2) m_canvas->textEditing().setFocusedText(std::nullopt);
        if (ending == 3) click({300, 250});
        QVERIFY(m_model->annotations().isEmpty());
        QVERIFY(!m_model->selectedID() && !m_canvas->textEditing().editingTextID() &&
                !m_canvas->textEditing().focusedText());
        // Matters for the press outside, which starts a gesture of its own that must end with its
        // release.
        QVERIFY(!m_canvas->interaction());
    }

    void escapeAndFocusLossKeepTheSelection() {
        canvas();
        m_model->setTool(EditorTool::text);
        click({50, 50});
        QCoreApplication::processEvents();
        const QUuid id = only().id;
        // White space only matters in deciding whether a box is blank; text that is kept is not
        // trimmed.
        m_canvas->textEditing().setText(id, QStringLiteral("  keep my spaces "));
        m_canvas->textEditing().commit(false);  // Escape
        QCOMPARE(m_model->selectedID(), std::optional<QUuid>(id));
        QCOMPARE(only().text, QStringLiteral("  keep my spaces "));

        // A press inside an open box is an ordinary press; outside it ends the
        // typing, deselects and does nothing else.
        m_canvas->textEditing().begin(id, true);
        const QPointF inside = only().boundingRect().center();
        m_canvas->press(inside);
        QVERIFY(m_canvas->textEditing().editingTextID());
        QCOMPARE(m_canvas->interaction()->kind, Kind::move);
        m_canvas->release(inside);
        m_canvas->press({300, 250});
        QCOMPARE(m_canvas->interaction()->kind, Kind::dismissTextEditing);
        // The drag belongs to the dismissing press, so it must not draw, move or select anything.
        m_canvas->drag({310, 260});
        m_canvas->release({310, 260});
        QVERIFY(!m_canvas->textEditing().editingTextID() && !m_model->selectedID());
        QCOMPARE(only().text, QStringLiteral("  keep my spaces "));
    }

    void doubleClickOpensTextBoxes() {
        canvas();
        Annotation text = shape(AnnotationKind::text, {50, 50}, {50, 50});
        text.text = QStringLiteral("Double me");
        text.style.color = RGBAColor{0, 0.5, 0, 1};
        m_model->annotationList().add(text);
        m_model->annotationList().add(shape(AnnotationKind::rectangle, {200, 50}, {300, 150}));
        const QUuid textID = m_model->annotations()[0].id;
        // With this tool the presses sample a colour and do not select, so the switch to select
        // and the opening must come from the double-click itself.
        m_model->setTool(EditorTool::eyedropper);
        // Unlike the text's green, so the check below shows that the style was synced.
        m_model->style().setColor(RGBAColor{1, 0, 0, 1});
        const int checkpoints = int(m_model->history().undoStack().size());

        // Qt: press, release, double-click (a press), release, then the rule.
        const QPointF at = m_model->annotations()[0].boundingRect().center();
        for (int i = 0; i < 2; ++i) {
            m_canvas->press(at);
            m_canvas->release(at);
        }
        m_canvas->doubleClick(at);
        QCOMPARE(m_model->tool(), EditorTool::select);
        QCOMPARE(m_canvas->textEditing().editingTextID(), std::optional<QUuid>(textID));
        // The extra parentheses are needed: the preprocessor would split the commas inside the
        // braces into separate macro arguments.
        QCOMPARE(m_model->style().color(), (RGBAColor{0, 0.5, 0, 1}));  // synced to the text
        // Opening the box takes one checkpoint; the presses before it took none.
        QCOMPARE(m_model->history().undoStack().size(), checkpoints + 1);
        QCoreApplication::processEvents();
        QCOMPARE(m_canvas->textEditing().focusedText(), std::optional<QUuid>(textID));

        // A double-click on a rectangle only selects it (through its presses).
        m_canvas->textEditing().commit(false);
        const QPointF onRect(250, 100);
        for (int i = 0; i < 2; ++i) {
            m_canvas->press(onRect);
            m_canvas->release(onRect);
        }
        // The tool is select by now, so the presses have already selected the rectangle and the
        // double-click has no text box to open.
        m_canvas->doubleClick(onRect);
        QVERIFY(!m_canvas->textEditing().editingTextID());
        QCOMPARE(m_model->selectedID(), std::optional<QUuid>(m_model->annotations()[1].id));
    }

    void openingAnotherBoxCommitsTheFirst() {
        canvas();
        Annotation a = shape(AnnotationKind::text, {20, 20}, {20, 20});
        a.text = QStringLiteral("first");
        Annotation b = shape(AnnotationKind::text, {20, 150}, {20, 150});
        b.text = QStringLiteral("second");
        m_model->annotationList().add(a);
        m_model->annotationList().add(b);
        // Both ids are read up front: once the first box is removed, the second moves to index 0.
        const QUuid first = m_model->annotations()[0].id, second = m_model->annotations()[1].id;
        m_canvas->textEditing().begin(first, true);
        m_canvas->textEditing().setText(first, QString());
        // Opening a box first ends the one being typed in, under the same rule for blank text as
        // any other ending, and then the selection passes to the new box.
        m_canvas->textEditing().begin(second, true);
        QCOMPARE(m_model->annotations().size(), 1);  // the emptied first box went
        QCOMPARE(m_canvas->textEditing().editingTextID(), std::optional<QUuid>(second));
        QCOMPARE(m_model->selectedID(), std::optional<QUuid>(second));
    }
};

#include "testing/TestMain.h"
// The class with Q_OBJECT is defined in this .cpp, so the moc code is included after it, where the
// full definition is known.
QUIBRA_TEST_MAIN(TestCanvasController)
#include "tst_canvas_controller.moc"
