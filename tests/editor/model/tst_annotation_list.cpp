/*
 * Drives an AnnotationList through adding, selecting, reordering, duplicating, retyping and
 * removing annotations, and checks its items, its selection and what it reports to the outside.
 * init() builds a new list for each test and hooks up two counting callbacks, one for checkpoints
 * and one for changes, along with a private log. Where setup would count too, a test first notes
 * the counter or empties the log, then acts and compares the difference.
 */
#include "testing/LogCapture.h"

#include "editor/model/AnnotationList.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

namespace {

Annotation listShape(AnnotationKind kind, QPointF start, QPointF end) {
    return Annotation::make(kind, start, end, ToolStyle{});
}

// The product is taken in double, so the largest int64_t used below cannot overflow here. Number 3
// gives a box from (30,10) to (60,40).
Annotation listCounter(int64_t number) {
    Annotation a = listShape(AnnotationKind::counter, {10.0 * number, 10}, {10.0 * number + 30, 40});
    a.number = number;
    return a;
}

}  // namespace

class TestAnnotationList : public QObject {
    Q_OBJECT

    std::unique_ptr<AnnotationList> m_list;
    int m_checkpoints = 0;
    int m_afterChanges = 0;
    std::unique_ptr<LogCapture> m_log;

    // Three annotations of `kind`, the last one selected.
    void addThree(AnnotationKind kind) {
        // Each add() moves the selection to the new item and makes one checkpoint, so a test that
        // calls this starts from a count of 3.
        for (int i = 0; i < 3; ++i) m_list->add(listShape(kind, {double(i), 0}, {10, 10}));
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so the counts start at zero and the log
    // at its first message.
    void init() {
        m_list = std::make_unique<AnnotationList>(1000.0);
        m_checkpoints = m_afterChanges = 0;
        m_list->setCheckpoint([this] { ++m_checkpoints; });
        m_list->setAfterChange([this] { ++m_afterChanges; });
        m_log = std::make_unique<LogCapture>();
    }

    void reorder_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QList<int>>("order");  // resulting order of the original indices
        QTest::newRow("forward from bottom") << 0 << true << QList<int>{1, 0, 2};
        QTest::newRow("forward at top") << 2 << true << QList<int>{0, 1, 2};
        QTest::newRow("backward from top") << 2 << false << QList<int>{0, 2, 1};
        QTest::newRow("backward at bottom") << 0 << false << QList<int>{0, 1, 2};
    }
    void reorder() {
        QFETCH(int, selected);
        QFETCH(bool, forward);
        QFETCH(QList<int>, order);
        addThree(AnnotationKind::rectangle);
        const auto original = m_list->items();
        m_list->setSelectedID(original[selected].id);
        const int depth = m_checkpoints;
        forward ? m_list->bringForward() : m_list->sendBackward();
        for (int i = 0; i < 3; ++i) QCOMPARE(m_list->items()[i].id, original[order[i]].id);
        // A move that is blocked at either end leaves the list as it is and must not add an empty
        // undo step.
        const bool moved = order != QList<int>{0, 1, 2};
        QCOMPARE(m_checkpoints, depth + (moved ? 1 : 0));
    }

    void duplicateCounterTakesNextNumber() {
        QCOMPARE(m_list->nextCounterNumber(), 1);
        // The next number is the largest in use plus one, 7 + 1 = 8; the gap at 2 stays unfilled
        // and the copied number 3 plays no part.
        for (int n : {1, 3, 7}) m_list->add(listCounter(n));
        const Annotation three = m_list->items()[1];
        m_list->setSelectedID(three.id);
        m_list->duplicateSelected();
        QCOMPARE(m_checkpoints, 4);
        QCOMPARE(m_list->items().size(), 4);
        const Annotation copy = m_list->items().last();
        QCOMPARE(copy.number, 8);
        QVERIFY(copy.id != three.id);
        QCOMPARE(copy.start, three.start + QPointF(18, 18));
        QCOMPARE(copy.end, three.end + QPointF(18, 18));
        QCOMPARE(m_list->selectedID(), std::optional<QUuid>(copy.id));

        // Freehand paths move with the copy.
        Annotation pen = listShape(AnnotationKind::pen, {}, {});
        pen.points = {{1, 2}, {3, 4}};
        m_list->add(pen);
        // add() has selected the pen, so this copies the pen, and both points move by 18: (1,2)
        // becomes (19,20).
        m_list->duplicateSelected();
        QCOMPARE(m_list->items().last().points, (QList<QPointF>{{19, 20}, {21, 22}}));

        // A counter at the largest number does not wrap.
        m_list->add(listCounter(std::numeric_limits<int64_t>::max()));
        // One more would overflow a signed integer, so the count stays at the maximum.
        QCOMPARE(m_list->nextCounterNumber(), std::numeric_limits<int64_t>::max());
    }

    void deleteSelected() {
        addThree(AnnotationKind::ellipse);
        // Drops the three add messages, so that the next take() holds the delete alone.
        m_log->take();
        QSignalSpy selection(m_list.get(), &AnnotationList::selectionChanged);
        m_list->deleteSelected();
        QCOMPARE(m_list->items().size(), 2);
        QVERIFY(!m_list->selectedID());
        QCOMPARE(selection.count(), 1);
        QCOMPARE(m_log->take(), QStringList{QString::fromUtf8("delete ellipse — 2 remain")});

        const int depth = m_checkpoints;
        m_list->deleteSelected();  // nothing selected
        QCOMPARE(m_checkpoints, depth);

        // An id that belongs to no item can still be selected. Deleting then removes nothing, yet
        // it clears the selection, takes a checkpoint and logs ? for the kind. The single message
        // also shows that the call with nothing selected logged nothing.
        m_list->setSelectedID(QUuid::createUuid());
        m_list->deleteSelected();
        QCOMPARE(m_checkpoints, depth + 1);
        QVERIFY(!m_list->selectedID());
        QCOMPARE(m_log->take(), QStringList{QString::fromUtf8("delete ? — 2 remain")});
    }

    void addLogsAndSelectsAndKeepsIdsDistinct() {
        Annotation a = listShape(AnnotationKind::pixelate, {50, 80}, {20, 10});
        QSignalSpy changed(m_list.get(), &AnnotationList::annotationsChanged);
        m_list->add(a);
        // The corners are given in reverse; the log shows the ordered box, x 20, y 10, width 50 -
        // 20 = 30 and height 80 - 10 = 70.
        QCOMPARE(m_log->take(), QStringList{QString::fromUtf8("add pixelate at (20,10 30×70) — 1 total")});
        QCOMPARE(m_list->selectedID(), std::optional<QUuid>(a.id));
        m_list->add(a);  // the same value again
        // Selection and lookup go by id, so two items sharing one could not be told apart.
        QVERIFY(m_list->items()[0].id != m_list->items()[1].id);
        QCOMPARE(m_list->selectedID(), std::optional<QUuid>(m_list->items()[1].id));
        // Each add is one undo step, told to observers and then to the owner.
        QCOMPARE(m_checkpoints, 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(m_afterChanges, 2);
    }

    void updateTextRefitsOnlyTextAnnotations() {
        Annotation text = listShape(AnnotationKind::text, {10, 10}, {10, 10});
        text.text = QStringLiteral("a");
        m_list->add(text);
        const QUuid id = m_list->items()[0].id;
        const double narrow = m_list->items()[0].end.x();
        const int depth = m_checkpoints;
        m_list->updateText(id, QStringLiteral("a considerably longer text"));
        QCOMPARE(m_list->items()[0].text, QStringLiteral("a considerably longer text"));
        QVERIFY(m_list->items()[0].end.x() > narrow);
        QCOMPARE(m_checkpoints, depth);  // typing leaves the checkpoint to its caller

        m_list->add(listShape(AnnotationKind::rectangle, {0, 0}, {5, 5}));
        const QUuid rect = m_list->items()[1].id;
        m_list->updateText(rect, QStringLiteral("ignored"));
        // Neither call may touch a shape that is not text: its text stays empty and its end at
        // (5,5).
        m_list->fitTextAnnotation(rect);
        QCOMPARE(m_list->items()[1].text, QString());
        QCOMPARE(m_list->items()[1].end, QPointF(5, 5));
    }

    void removeAndFindById() {
        addThree(AnnotationKind::arrow);
        const QUuid middle = m_list->items()[1].id;
        QCOMPARE(m_list->find(middle)->id, middle);
        m_list->setSelectedID(middle);
        m_list->removeAnnotation(middle);
        QVERIFY(!m_list->find(middle) && !m_list->selectedID());
        QCOMPARE(m_list->items().size(), 2);
        const int changes = m_afterChanges;
        m_list->removeAnnotation(middle);  // gone already: no change
        QCOMPARE(m_afterChanges, changes);
        QCOMPARE(m_checkpoints, 3);  // removal leaves the checkpoint to its caller
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_MAIN(TestAnnotationList)
#include "tst_annotation_list.moc"
