#include "ui/SelectionRepaint.h"

#include <QTest>

// What a selection overlay repaints between two rectangles: everything that
// differs (pixels that changed side, the bands where the marks were and go),
// and none of the inside both rectangles share, which for a drag step is
// most of a large selection.
class TestSelectionRepaint : public QObject {
    Q_OBJECT

    static qint64 areaOf(const QRegion &region) {
        qint64 area = 0;
        for (const QRect &rect : region) area += qint64(rect.width()) * rect.height();
        return area;
    }

private Q_SLOTS:
    void changed_data() {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QRect>("after");
        QTest::addColumn<qint64>("mostArea");  // no more than this is repainted
        const QRect big(100, 80, 1600, 900);
        QTest::newRow("grows by a few pixels") << big << big.adjusted(0, 0, 7, 3) << qint64(60000);
        QTest::newRow("shrinks") << big << big.adjusted(0, 0, -40, -25) << qint64(120000);
        QTest::newRow("moves away") << QRect(10, 10, 50, 40) << QRect(500, 400, 60, 30) << qint64(20000);
        QTest::newRow("flips past its start") << QRect(200, 200, 100, 80) << QRect(120, 150, 80, 50) << qint64(20000);
        QTest::newRow("begins") << QRect() << QRect(300, 300, 20, 10) << qint64(1000);
        QTest::newRow("ends") << QRect(300, 300, 20, 10) << QRect() << qint64(1000);
        QTest::newRow("stays") << big << big << qint64(0);
    }
    void changed() {
        QFETCH(QRect, before);
        QFETCH(QRect, after);
        QFETCH(qint64, mostArea);
        constexpr int edge = 4;
        const QRegion dirty = SelectionRepaint::changed(before, after, edge);
        QVERIFY2(areaOf(dirty) <= mostArea, qPrintable(QString::number(areaOf(dirty))));
        if (before == after) return;
        // Every pixel that is inside one rectangle and not the other.
        QCOMPARE(QRegion(before).xored(after) - dirty, QRegion());
        // The marks along every edge of both, either side of it.
        for (const QRect &rect : {before, after}) {
            if (rect.isEmpty()) continue;
            const QRegion band =
                QRegion(rect.adjusted(-edge, -edge, edge, edge)) - QRegion(rect.adjusted(edge, edge, -edge, -edge));
            QCOMPARE(band - dirty, QRegion());
        }
        // Nothing deep inside both.
        const QRect shared = before.intersected(after).adjusted(edge, edge, -edge, -edge);
        if (!shared.isEmpty()) QVERIFY(!dirty.intersects(shared));
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_APPLESS_MAIN(TestSelectionRepaint)
#include "tst_selection_repaint.moc"
