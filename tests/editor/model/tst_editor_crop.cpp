/*
 * Checks how a dragged crop selection becomes the crop of an image, from the bare geometry up to
 * the model's apply, cancel, reset and undo. Table rows first cover the clamping in
 * CropGeometry::normalizedCrop, then the rounding and logging that EditorModel::applyCrop adds to
 * it. The other tests mostly follow one path: choose the crop tool, set a pending rectangle, then
 * apply, cancel or reset it, and look at the crop, the tool and the undo stack. Log lines pile up
 * between takes, so a test drains them before the step whose lines it checks.
 */
#include "testing/LogCapture.h"

#include "editor/model/CropGeometry.h"
#include "editor/model/EditorModel.h"
#include "editor/model/ExactCompare.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

namespace {

// Sizes are given in pixels; the editor sees them divided by scale, so 801 pixels at 2.0 make
// 400.5 points. The pixels stay uninitialised.
QImage imageOfPoints(int pixelWidth, int pixelHeight, double scale) {
    QImage image(pixelWidth, pixelHeight, QImage::Format_Mono);  // only its size matters
    image.setDevicePixelRatio(scale);
    return image;
}

QString text(const QRectF &r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class TestEditorCrop : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: QSettings writes unsaved changes on
    // destruction, while its directory still exists.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<LogCapture> m_log;

    // Drains the lines logged while opening, so that the first take in a test holds none of them.
    std::unique_ptr<EditorModel> model(QImage image) {
        auto m = std::make_unique<EditorModel>(std::move(image), std::nullopt, ToolStyleStore(*m_settings));
        m_log->take();
        return m;
    }

private Q_SLOTS:
    // Quibra.conf is kept from test to test; nothing here depends on the styles stored in it.
    void init() {
        m_settings = std::make_unique<QSettings>(m_dir.filePath("Quibra.conf"), QSettings::IniFormat);
        m_log = std::make_unique<LogCapture>();
    }

    void normalizedCrop_data() {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QRectF>("pending");
        QTest::addColumn<QRectF>("expected");
        const QSizeF small(400, 300);  // bounds (-120, -120, 640, 540)
        // Fractions survive here; rounding outward to whole points is left to applyCrop.
        QTest::newRow("inside stays") << small << QRectF(10.4, 10.6, 100.2, 50) << QRectF(10.4, 10.6, 100.2, 50);
        QTest::newRow("dragged right to left") << small << QRectF(110, 60, -100, -50) << QRectF(10, 10, 100, 50);
        QTest::newRow("too small grows") << small << QRectF(50, 50, 5, 3) << QRectF(50, 50, 16, 16);
        // The bounds end at x = -120 + 640 = 520 and y = 420. Growing 3 to 16 from 515 would reach
        // 531, so the origin moves back to 520 - 16 = 504, and likewise to 404.
        QTest::newRow("tiny at far edge stays inside") << small << QRectF(515, 415, 3, 3) << QRectF(504, 404, 16, 16);
        QTest::newRow("past the margin is clipped")
            << small << QRectF(-200, 10, 300, 100) << QRectF(-120, 10, 220, 100);
        QTest::newRow("wholly outside collapses") << small << QRectF(5000, 5000, 50, 50) << QRectF(504, 404, 16, 16);
        // Clipping leaves no width at x = 520 but the full height, so just the width grows to 16.
        // QRectF::intersected would return a null rectangle here and lose the 30.
        QTest::newRow("touching the bounds") << small << QRectF(520, 0, 30, 30) << QRectF(504, 0, 16, 30);
        QTest::newRow("large image margin")
            << QSizeF(2000, 1000) << QRectF(-1000, -1000, 5000, 5000) << QRectF(-250, -250, 2500, 1500);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("non-finite is the whole image") << small << QRectF(nan, 0, 10, 10) << QRectF(0, 0, 400, 300);
    }
    void normalizedCrop() {
        QFETCH(QSizeF, image);
        QFETCH(QRectF, pending);
        QFETCH(QRectF, expected);
        const QRectF r = CropGeometry::normalizedCrop(pending, image);
        QVERIFY2(ExactCompare::equal(r, expected), qPrintable(text(r)));
    }

    void applyCrop_data() {
        QTest::addColumn<int>("pixelWidth");
        QTest::addColumn<int>("pixelHeight");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QRectF>("pending");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QRectF>("crop");  // empty: no crop
        QTest::addColumn<QString>("logLine");
        // Edges move outward: left 10.4 to 10, right 110.6 to 111, bottom 60.6 to 61, which gives
        // 101 by 51.
        QTest::newRow("made integral") << 400 << 300 << 1.0 << QRectF(10.4, 10.6, 100.2, 50) << true
                                       << QRectF(10, 10, 101, 51)
                                       << QString::fromUtf8("applyCrop: cropRect = (10,10 101×51) of image 400×300");
        QTest::newRow("past the edge is padded")
            << 400 << 300 << 1.0 << QRectF(-200, 10, 300, 100) << true << QRectF(-120, 10, 220, 100)
            << QString::fromUtf8(
                   "applyCrop: cropRect = (-120,10 220×100) of image 400×300 (extends past the image — padded)");
        QTest::newRow("whole image clears") << 400 << 300 << 1.0 << QRectF(0, 0, 400, 300) << false << QRectF()
                                            << QStringLiteral("applyCrop: selection is the whole image, clearing crop");
        // An odd-pixel 2x capture is 400.5 points wide: the integral rectangle
        // would reach half a point past the image and add a black sliver.
        QTest::newRow("whole odd-pixel 2x image clears")
            << 801 << 601 << 2.0 << QRectF(0, 0, 400.5, 300.5) << false << QRectF()
            << QStringLiteral("applyCrop: selection is the whole image, clearing crop");
        // The image is 1001 / 1.5 = 667.33 points wide. Rounding the right edge 667.3 outward
        // gives 668, past the image, so it is pulled back to 667.33 and the width becomes 567.33.
        QTest::newRow("fractional scale edge pulled back")
            << 1001 << 700 << 1.5 << QRectF(100, 0, 567.3, 466.6) << true
            << QRectF(100, 0, 567.3333333333334, 466.6666666666667)
            << QString::fromUtf8("applyCrop: cropRect = (100,0 567×467) of image 667×467");
        // Here the selection itself passes the 400.5 point edge by a whole point, so the rounded
        // 402 is kept.
        QTest::newRow("a point past the edge stays padded")
            << 801 << 600 << 2.0 << QRectF(0, 0, 401.5, 300) << true << QRectF(0, 0, 402, 300)
            << QString::fromUtf8(
                   "applyCrop: cropRect = (0,0 402×300) of image 401×300 (extends past the image — padded)");
    }
    void applyCrop() {
        QFETCH(int, pixelWidth);
        QFETCH(int, pixelHeight);
        QFETCH(double, scale);
        QFETCH(QRectF, pending);
        QFETCH(bool, applied);
        QFETCH(QRectF, crop);
        QFETCH(QString, logLine);
        auto m = model(imageOfPoints(pixelWidth, pixelHeight, scale));
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(pending);
        m_log->take();
        QCOMPARE(m->applyCrop(), applied);
        if (crop.isEmpty()) {
            QVERIFY(!m->crop().cropRect());
        } else {
            QVERIFY(m->crop().cropRect());
            QVERIFY2(ExactCompare::equal(*m->crop().cropRect(), crop), qPrintable(text(*m->crop().cropRect())));
        }
        // Just the first line is checked, since the change of tool can log after it.
        const QStringList lines = m_log->take();
        QCOMPARE(lines.first(), logLine);
        QCOMPARE(m->tool(), EditorTool::select);
        QVERIFY(!m->crop().pendingCrop());
        QCOMPARE(m->history().undoStack().size(), 1);  // a checkpoint either way
    }

    void applyWithNothingPending() {
        auto m = model(imageOfPoints(400, 300, 1));
        m->setTool(EditorTool::pen);
        m_log->take();
        QCOMPARE(m->applyCrop(), false);
        QCOMPARE(m_log->take(), QStringList{QStringLiteral("applyCrop: nothing pending")});
        QCOMPARE(m->tool(), EditorTool::pen);  // another tool is left alone
        QVERIFY(!m->history().canUndo());
    }

    // Choosing the crop tool makes the whole image pending, so applying at once takes the clearing
    // path and checkpoints, unlike applying with nothing pending.
    void enterAndApplyAtOnceKeepsNoCrop() {
        auto m = model(imageOfPoints(400, 300, 1));
        m->setTool(EditorTool::crop);
        QCOMPARE(m->applyCrop(), false);
        QVERIFY(!m->crop().cropRect());
        QVERIFY(m->history().canUndo());
        QCOMPARE(m->tool(), EditorTool::select);
    }

    void cancelKeepsEarlierCrop() {
        auto m = model(imageOfPoints(400, 300, 1));
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(QRectF(10, 10, 100, 100));
        m->applyCrop();
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(QRectF(50, 50, 20, 20));
        m_log->take();
        m->cancelCrop();
        QCOMPARE(m_log->take().first(), QString::fromUtf8("cancelCrop: keeping (10,10 100×100)"));
        QVERIFY(ExactCompare::equal(m->crop().cropRect(), QRectF(10, 10, 100, 100)));
        QVERIFY(!m->crop().pendingCrop());
        // The one checkpoint is from the first applyCrop; cancelling adds none.
        QCOMPARE(m->history().undoStack().size(), 1);
        QCOMPARE(m->tool(), EditorTool::select);
    }

    void resetCropIsUndoable() {
        auto m = model(imageOfPoints(400, 300, 1));
        m->setTool(EditorTool::crop);
        m->resetCrop();  // nothing to reset: no checkpoint
        QVERIFY(!m->history().canUndo());
        QVERIFY(ExactCompare::equal(m->crop().pendingCrop(), QRectF(0, 0, 400, 300)));

        m->crop().setPendingCrop(QRectF(20, 30, 100, 100));
        m->applyCrop();
        m->setTool(EditorTool::crop);
        m_log->take();
        m->resetCrop();
        QCOMPARE(m_log->take(), QStringList{QString::fromUtf8("resetCrop from (20,30 100×100)")});
        QVERIFY(!m->crop().cropRect());
        QCOMPARE(m->tool(), EditorTool::crop);
        QVERIFY(ExactCompare::equal(m->crop().pendingCrop(), QRectF(0, 0, 400, 300)));
        // One checkpoint from applyCrop and one from resetCrop. Undoing the second brings back the
        // crop, and the pending rectangle follows it because the crop tool is still active.
        QCOMPARE(m->history().undoStack().size(), 2);
        m->history().undo();
        QVERIFY(ExactCompare::equal(m->crop().cropRect(), QRectF(20, 30, 100, 100)));
        QVERIFY(ExactCompare::equal(m->crop().pendingCrop(), QRectF(20, 30, 100, 100)));
    }

    void visibleRectFollowsCrop() {
        auto m = model(imageOfPoints(400, 300, 1));
        m->setTool(EditorTool::crop);
        m->crop().setPendingCrop(QRectF(20, 30, 100, 100));
        m->applyCrop();
        // Applying has left the crop tool, so the view shrinks to the crop; with that tool active
        // it would cover the crop bounds.
        QVERIFY(ExactCompare::equal(m->visibleRect(), QRectF(20, 30, 100, 100)));
        QVERIFY(m->hasEdits());
        QVERIFY(ExactCompare::equal(m->edits().cropRect, QRectF(20, 30, 100, 100)));
    }
};

#include "testing/TestMain.h"
// Q_OBJECT in a .cpp file needs its .moc included after the class, or the meta-object symbols are
// missing at link time.
QUIBRA_TEST_MAIN(TestEditorCrop)
#include "tst_editor_crop.moc"
