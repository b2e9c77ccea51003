/*
 * Drives an EditorCanvas widget with synthetic mouse and key events and checks the result in the
 * model, the canvas size, the cursor shape and the inline text field. Each test takes a model from
 * the fixture, builds a canvas on it, shows it and waits for it to be exposed before sending
 * input. Tools are chosen on the model and pointer events go to the widget, so both directions
 * between the two are exercised. Steps within a test build on each other: shapes, selection and
 * crop left by one step are the starting point of the next. Some steps also save screenshots,
 * which are written but not compared.
 */
#include "testing/EditorFixture.h"

#include "editor/model/EditorCanvas.h"
#include "editor/model/InlineTextField.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

namespace {

QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(232, 238, 246));
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    p.setFont(font);
    for (int y = 30; y < h; y += 20)
        p.drawText(QPointF(12, y), QStringLiteral("Invoice 2024-117  total 1,280.00  due Friday"));
    return image;
}

// A move without a button pressed (QTest moves the cursor for those, which
// the offscreen platform does not report).
void hover(QWidget *w, QPoint pos) {
    // Sent directly and handled before the call returns, so a caller can check the cursor shape on
    // the next line.
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Needs at least one point. The last point gets both a move and the release, so the drag has
// already reached its end when the button goes up.
void dragOn(QWidget *w, const QList<QPoint> &points) {
    QTest::mousePress(w, Qt::LeftButton, {}, points.first());
    for (qsizetype i = 1; i < points.size(); ++i) QTest::mouseMove(w, points[i]);
    QTest::mouseRelease(w, Qt::LeftButton, {}, points.last());
}

// As Qt delivers a double-click: press, release, double-click, release.
void doubleClickOn(QWidget *w, QPoint pos) {
    QTest::mouseClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(w, Qt::LeftButton, {}, pos);
}

}  // namespace

// The class is declared in a .cpp file with Q_OBJECT, which is why the generated .moc file has to
// be included after it.
class TestEditorCanvas : public QObject {
    Q_OBJECT

    std::unique_ptr<EditorFixture> m_fx;

private Q_SLOTS:
    // Runs before each test function, so no test sees the fixture of another.
    void init() { m_fx = std::make_unique<EditorFixture>(); }

    // A user draws, selects, moves, types and crops with the pointer and keys.
    void pointerAndKeysThroughTheWidget() {
        auto model = m_fx->model(picture(480, 320));
        EditorCanvas canvas(*model);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        // At this zoom one widget pixel is one picture pixel, so the pointer positions below can
        // be compared directly with annotation rectangles.
        QCOMPARE(canvas.size(), QSize(480, 320));

        model->setTool(EditorTool::rectangle);
        dragOn(&canvas, {{40, 40}, {90, 80}, {140, 110}});
        QCOMPARE(model->annotations().size(), 1);
        QCOMPARE(model->annotations()[0].boundingRect(), QRectF(40, 40, 100, 70));
        // The next drag depends on this: with the rectangle tool still active it would draw a
        // second shape instead of moving the first.
        QCOMPARE(model->tool(), EditorTool::select);

        // Starts inside the rectangle and travels (20, 10), so the origin goes from (40, 40) to
        // (60, 50) and the size stays 100 by 70.
        dragOn(&canvas, {{90, 60}, {100, 65}, {110, 70}});  // move it
        QCOMPARE(model->annotations()[0].boundingRect(), QRectF(60, 50, 100, 70));

        // Typing into a new text box.
        model->setTool(EditorTool::text);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(60, 200));
        // This one pointer is used for every text box in the test, so the canvas must reuse the
        // field between edits.
        InlineTextField *field = canvas.textField();
        // Focus can arrive later through the event loop, hence the polling; keys typed before that
        // could be lost.
        QTRY_VERIFY(field->isVisible() && field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("Pay by"));
        // Shift+Return breaks the line, while plain Return below ends the edit.
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(field, QStringLiteral("Friday"));
        // Read while the field is still open, so the text must reach the model during typing. The
        // copy also keeps the id and rectangle for the double-click further down.
        const Annotation typed = model->annotations().last();
        QCOMPARE(typed.text, QStringLiteral("Pay by\nFriday"));
        QVERIFY(canvas.grab().save(EditorFixture::screenPath("canvas-typing.png")));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!field->isVisible() && !canvas.controller().textEditing().editingTextID() && !model->selectedID());

        // A double-click opens it again; Escape keeps it selected.
        doubleClickOn(&canvas, typed.boundingRect().center().toPoint());
        QTRY_VERIFY(field->isVisible() && field->hasFocus());
        QCOMPARE(field->toPlainText(), QStringLiteral("Pay by\nFriday"));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!field->isVisible());
        QCOMPARE(model->selectedID(), std::optional<QUuid>(typed.id));

        // A box left empty goes when the focus leaves it.
        model->setTool(EditorTool::text);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(300, 250));
        QTRY_VERIFY(field->hasFocus());
        // Counted while the empty box exists: rectangle, typed text and empty box make 3, and 2
        // must remain.
        const qsizetype withBox = model->annotations().size();
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(20, 20));  // a press outside the box
        QCOMPARE(model->annotations().size(), withBox - 1);
        QVERIFY(!field->isVisible());

        // The hand tool leaves the pointer to the window.
        model->setTool(EditorTool::hand);
        QCOMPARE(canvas.cursor().shape(), Qt::OpenHandCursor);
        // Starts inside the rectangle, where the select tool would have moved it.
        dragOn(&canvas, {{100, 80}, {200, 200}});
        QCOMPARE(model->annotations()[0].boundingRect(), QRectF(60, 50, 100, 70));

        // Crop: the canvas grows by the margin; the handle under the pointer.
        model->setTool(EditorTool::crop);
        // The margin is 120 on each side, so picture point (x, y) lies at widget point (x + 120, y
        // + 120) until the crop is applied.
        QCOMPARE(canvas.size(), QSize(480 + 240, 320 + 240));
        // Three pixels off the corner still has to count as the handle.
        hover(&canvas, QPoint(120 + 480 - 3, 120 + 320 - 3));
        QCOMPARE(canvas.cursor().shape(), Qt::PointingHandCursor);
        hover(&canvas, QPoint(120 + 200, 120 + 150));
        QCOMPARE(canvas.cursor().shape(), Qt::CrossCursor);
        dragOn(&canvas, {{120 + 480, 120 + 320}, {120 + 420, 120 + 280}, {120 + 400, 120 + 260}});
        // In picture coordinates, without the margin: widget point (520, 380) becomes (400, 260).
        QCOMPARE(*model->crop().pendingCrop(), QRectF(0, 0, 400, 260));
        // The button stays down across the grab so the screenshot shows a crop in mid-drag.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(120 + 400, 120 + 260));
        QTest::mouseMove(&canvas, QPoint(120 + 360, 120 + 230));
        QVERIFY(canvas.grab().save(EditorFixture::screenPath("canvas-cropping.png")));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(120 + 360, 120 + 230));
        QVERIFY(model->applyCrop());
        QCOMPARE(canvas.size(), QSize(360, 230));
    }

    // The typing field shows one line for a short text, grows line by line
    // up to eight, then stays at eight and scrolls with the cursor.
    void textFieldShowsOneToEightLines() {
        auto model = m_fx->model(picture(900, 700));
        EditorCanvas canvas(*model);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        model->setTool(EditorTool::text);
        QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(60, 60));
        InlineTextField *field = canvas.textField();
        QTRY_VERIFY(field->isVisible() && field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("one"));
        const double line = QFontMetricsF(field->font()).lineSpacing();
        // Rounds down, so a leftover of less than a line is not counted: with a spacing of 20, 50
        // pixels give 2.
        auto shownLines = [&] { return int((field->height() - field->topMargin()) / line); };
        QCOMPARE(field->textLineCount(), 1);
        QCOMPARE(shownLines(), 1);
        for (int i = 2; i <= 12; ++i) {
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QString::number(i));
            QCOMPARE(field->textLineCount(), i);
            QCOMPARE(shownLines(), std::min(i, 8));
        }
        // Scrolled to the cursor on the twelfth line.
        QVERIFY(field->verticalScrollBar()->value() > 0);
        // The cursor rectangle is in viewport coordinates, so this means the cursor's line is not
        // cut off at the bottom.
        QVERIFY(field->cursorRect().bottom() <= field->viewport()->height());
        QCOMPARE(InlineTextField::visibleLineCount(0), 1);
        QCOMPARE(InlineTextField::visibleLineCount(40), 8);
        QVERIFY(canvas.grab().save(EditorFixture::screenPath("canvas-typing-twelve-lines.png")));
    }

    // Pictures to look at: each kind selected, at zoom 1.5.
    void selectedKindsOnTheWidget() {
        auto model = m_fx->model(picture(360, 220));
        model->setZoom(1.5);
        EditorCanvas canvas(*model);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        struct Shape {
            AnnotationKind kind;
            QPointF start, end;
        };
        const QList<Shape> shapes = {
            {AnnotationKind::arrow, {30, 40}, {160, 120}},      {AnnotationKind::line, {30, 160}, {200, 150}},
            {AnnotationKind::rectangle, {190, 30}, {320, 110}}, {AnnotationKind::ellipse, {190, 120}, {320, 200}},
            {AnnotationKind::counter, {40, 40}, {84, 84}},      {AnnotationKind::spotlight, {60, 60}, {240, 150}},
            {AnnotationKind::blur, {40, 60}, {300, 120}},       {AnnotationKind::pixelate, {40, 60}, {300, 120}},
            {AnnotationKind::text, {60, 80}, {60, 80}},
        };
        // Cells are 540 by 330, three across and four down; the eleven shots leave the twelfth
        // cell grey.
        QImage sheet(int(360 * 1.5) * 3, int(220 * 1.5) * 4, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(Qt::darkGray);
        QPainter p(&sheet);
        int cell = 0;
        auto shoot = [&] {
            // Fills row by row: cell 4 is column 1, row 1, drawn at (540, 330).
            p.drawImage(QPointF((cell % 3) * 360 * 1.5, (cell / 3) * 220 * 1.5), canvas.grab().toImage());
            ++cell;
        };
        for (const Shape &s : shapes) {
            Annotation a = Annotation::make(s.kind, s.start, s.end, ToolStyle{});
            if (s.kind == AnnotationKind::text) a.text = QStringLiteral("Selected text");
            model->annotationList().add(a);
            model->prepareRedactionsForExport();
            shoot();
            // Relies on the added annotation being the selected one; otherwise earlier shapes
            // would stay and pile up in later shots.
            model->annotationList().deleteSelected();
        }
        for (AnnotationKind kind : {AnnotationKind::pen, AnnotationKind::highlighter}) {
            Annotation a = Annotation::make(kind, {}, {}, ToolStyle{});
            // These kinds are given a list of points instead of a start and end. The 41 points run
            // from x = 30 to 310 in a wave between about y = 70 and 150, inside the 360 by 220
            // picture.
            for (int i = 0; i <= 40; ++i) a.points << QPointF(30 + i * 7, 110 + 40 * std::sin(i * 0.3));
            model->annotationList().add(a);
            shoot();
            model->annotationList().deleteSelected();
        }
        // Finishes painting before the image is saved.
        p.end();
        QVERIFY(sheet.save(EditorFixture::screenPath("canvas-widget-selected.png")));
        // Nine shapes from the table plus the two freehand kinds.
        QCOMPARE(cell, 11);
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestEditorCanvas)
#include "tst_editor_canvas.moc"
