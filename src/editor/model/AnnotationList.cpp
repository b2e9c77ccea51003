/*
 * Holds the annotations and the selection. An edit changes a copy of the list and passes it to
 * publish(), which stores it and then notifies. Edits that are undo steps call checkpoint() first,
 * while m_items still has the old state. The selection is an id looked up on use, so it survives
 * reordering and may name an annotation that is no longer listed.
 */
#include "editor/model/AnnotationList.h"

#include "editor/model/TextBoxFitter.h"
#include "support/AppLog.h"

#include <algorithm>
#include <limits>

AnnotationList::AnnotationList(double imageWidth, QObject *parent) : QObject(parent), m_imageWidth(imageWidth) {}

// The list is stored before the signal, so observers already read the new items; the after-change
// hook runs last and may be unset.
void AnnotationList::publish(QList<Annotation> annotations) {
    m_items = std::move(annotations);
    Q_EMIT annotationsChanged();
    if (m_afterChange) m_afterChange();
}

void AnnotationList::checkpoint() {
    if (m_checkpoint) m_checkpoint();
}

void AnnotationList::fitIfText(Annotation &a) const {
    if (a.kind == AnnotationKind::text) TextBoxFitter::fitTextGeometry(a, m_imageWidth);
}

void AnnotationList::setSelectedID(std::optional<QUuid> id) {
    if (m_selectedID == id) return;
    m_selectedID = id;
    Q_EMIT selectionChanged();
}

std::optional<Annotation> AnnotationList::selected() const {
    const int i = indexOfSelected();
    if (i < 0) return std::nullopt;
    return m_items[i];
}

std::optional<Annotation> AnnotationList::find(const QUuid &id) const {
    for (const Annotation &a : m_items) {
        if (a.id == id) return a;
    }
    return std::nullopt;
}

int AnnotationList::indexOfSelected() const {
    if (!m_selectedID) return -1;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == *m_selectedID) return static_cast<int>(i);
    }
    return -1;
}

// The first annotation with the id decides: if it is not a text, the result is -1 and the search
// stops.
int AnnotationList::indexOfText(const QUuid &id) const {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) return m_items[i].kind == AnnotationKind::text ? static_cast<int>(i) : -1;
    }
    return -1;
}

// Takes no checkpoint, fits no text and leaves the selected id as it was, even if the new list
// lacks it.
void AnnotationList::replace(QList<Annotation> annotations) {
    publish(std::move(annotations));
}

void AnnotationList::add(const Annotation &annotation) {
    checkpoint();
    Annotation copy = annotation;
    fitIfText(copy);
    // An id already in the document would make selection and redaction
    // patches ambiguous; a caller's copy gets an id of its own.
    for (const Annotation &a : std::as_const(m_items)) {
        if (a.id == copy.id) {
            copy.id = QUuid::createUuid();
            break;
        }
    }
    QList<Annotation> next = m_items;
    next.append(copy);
    publish(std::move(next));
    // Selected only after publishing, so observers of the selection can already find the
    // annotation.
    setSelectedID(copy.id);
    logg(LogArea::editor, "add " + AnnotationKinds::rawValue(copy.kind) + " at " + logDescription(copy.boundingRect()) +
                              " \u2014 " + QString::number(m_items.size()) + " total");
}

// The mutation works on a copy, so m_items stays unchanged until publish(). Text is not re-fitted
// here.
void AnnotationList::updateSelected(const std::function<void(Annotation &)> &mutation) {
    const int i = indexOfSelected();
    if (i < 0) return;
    QList<Annotation> next = m_items;
    mutation(next[i]);
    publish(std::move(next));
}

void AnnotationList::updateAnnotation(const QUuid &id, const std::function<void(Annotation &)> &mutation) {
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id != id) continue;
        QList<Annotation> next = m_items;
        mutation(next[i]);
        publish(std::move(next));
        return;
    }
}

void AnnotationList::removeAnnotation(const QUuid &id) {
    QList<Annotation> next = m_items;
    // An unknown id removes nothing and returns without any signal.
    if (next.removeIf([&id](const Annotation &a) { return a.id == id; }) == 0) return;
    publish(std::move(next));
    if (m_selectedID == id) setSelectedID(std::nullopt);
}

void AnnotationList::updateText(const QUuid &id, const QString &text) {
    const int i = indexOfText(id);
    if (i < 0) return;
    QList<Annotation> next = m_items;
    next[i].text = text;
    // Passes a copy because `next` is still needed: observers first see the new text in its old
    // box, then the fitted one.
    publish(next);
    fitIfText(next[i]);
    publish(std::move(next));
}

void AnnotationList::fitTextAnnotation(const QUuid &id) {
    const int i = indexOfText(id);
    if (i < 0) return;
    QList<Annotation> next = m_items;
    fitIfText(next[i]);
    publish(std::move(next));
}

void AnnotationList::applyStyleToSelected(const ToolStyle &style) {
    const int i = indexOfSelected();
    if (i < 0) return;
    QList<Annotation> next = m_items;
    next[i].style = style;
    // Fitting follows the assignment so that it works with the new style.
    fitIfText(next[i]);
    publish(std::move(next));
}

void AnnotationList::deleteSelected() {
    if (!m_selectedID) return;
    checkpoint();
    const QUuid id = *m_selectedID;
    const int i = indexOfSelected();
    // The kind is read before the removal, for the log; "?" stands for a selected id that is not
    // in the list.
    const QString kindName = i >= 0 ? AnnotationKinds::rawValue(m_items[i].kind) : QStringLiteral("?");
    QList<Annotation> next = m_items;
    next.removeIf([&id](const Annotation &a) { return a.id == id; });
    publish(std::move(next));
    setSelectedID(std::nullopt);
    logg(LogArea::editor, "delete " + kindName + " \u2014 " + QString::number(m_items.size()) + " remain");
}

void AnnotationList::duplicateSelected() {
    const auto sel = selected();
    if (!sel) return;
    checkpoint();
    Annotation copy = *sel;
    copy.id = QUuid::createUuid();
    copy.translate(kDuplicateOffset, kDuplicateOffset);
    // Counted before the copy joins the list: with counters 1 and 3, duplicating 1 gives 4.
    if (copy.kind == AnnotationKind::counter) copy.number = nextCounterNumber();
    QList<Annotation> next = m_items;
    next.append(copy);
    publish(std::move(next));
    setSelectedID(copy.id);
}

void AnnotationList::bringForward() {
    const int i = indexOfSelected();
    // The topmost annotation returns before the checkpoint, so no undo step is made for a move
    // that changes nothing.
    if (i < 0 || i >= m_items.size() - 1) return;
    checkpoint();
    QList<Annotation> next = m_items;
    next.swapItemsAt(i, i + 1);
    publish(std::move(next));
}

void AnnotationList::sendBackward() {
    const int i = indexOfSelected();
    if (i <= 0) return;
    checkpoint();
    QList<Annotation> next = m_items;
    next.swapItemsAt(i, i - 1);
    publish(std::move(next));
}

// Gaps are not filled: counters 2 and 7 give 8. Starting from the smallest value lets negative
// numbers count too, so a lone -5 gives -4.
int64_t AnnotationList::nextCounterNumber() const {
    bool any = false;
    int64_t largest = std::numeric_limits<int64_t>::min();
    for (const Annotation &a : m_items) {
        if (a.kind != AnnotationKind::counter) continue;
        any = true;
        largest = std::max(largest, a.number);
    }
    if (!any) return 1;
    // A file may hold the largest 64-bit number; stay there rather than wrap.
    return largest == std::numeric_limits<int64_t>::max() ? largest : largest + 1;
}
