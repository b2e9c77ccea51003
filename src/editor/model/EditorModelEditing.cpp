// Editing operations, undo and the eyedropper of EditorModel.

#include "editor/model/EditorModel.h"

#include "support/AppLog.h"
#include "editor/model/TextBoxFitter.h"
#include "support/Numeric.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>

// Callers pass the two states read before their change, and the signal goes out only if one of
// them flipped. A further undo step on top of existing ones, with redo unchanged, emits nothing.
void EditorModel::notifyUndoState(bool couldUndo, bool couldRedo) {
    if (couldUndo != canUndo() || couldRedo != canRedo()) Q_EMIT undoStateChanged();
}

// Call this before the change, since it saves the state as it stands. The oldest steps beyond
// kUndoLimit are dropped, and redo is emptied because its states no longer follow from the
// document being edited.
void EditorModel::beginChange() {
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    m_undoStack.append(snapshot());
    while (m_undoStack.size() > kUndoLimit) m_undoStack.removeFirst();
    m_redoStack.clear();
    notifyUndoState(couldUndo, couldRedo);
}

void EditorModel::restore(const Snapshot &s) {
    publish(s.annotations);
    setCropRect(s.cropRect);
    setSelectedID(std::nullopt);
    if (m_tool == EditorTool::crop) setPendingCrop(m_cropRect.value_or(imageRect()));
}

void EditorModel::undo() {
    stepHistory(m_undoStack, m_redoStack, "undo");
}

void EditorModel::redo() {
    stepHistory(m_redoStack, m_undoStack, "redo");
}

// Undo and redo are one move with the stacks swapped. With undo steps 1 and 2 and the document at
// state 3, undo shows state 2, leaves step 1 to undo and puts state 3 on the redo stack.
void EditorModel::stepHistory(QList<Snapshot> &from, QList<Snapshot> &to, const char *verb) {
    if (from.isEmpty()) return;
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    const Snapshot s = from.takeLast();
    // The current state must be saved before restore() overwrites it, or the opposite step would
    // have nothing to return to.
    to.append(snapshot());
    restore(s);
    notifyUndoState(couldUndo, couldRedo);
    logg(LogArea::editor, QString::fromLatin1(verb) + " \u2192 " + QString::number(m_annotations.size()) +
                              " annotations, crop " +
                              (m_cropRect ? logDescription(*m_cropRect) : QStringLiteral("none")));
}

void EditorModel::add(const Annotation &annotation) {
    beginChange();
    Annotation copy = annotation;
    if (copy.kind == AnnotationKind::text) TextBoxFitter::fitTextGeometry(copy, m_imageSize.width());
    // An id already in the document would make selection and redaction
    // patches ambiguous; a caller's copy gets an id of its own.
    for (const Annotation &a : std::as_const(m_annotations)) {
        if (a.id == copy.id) {
            copy.id = QUuid::createUuid();
            break;
        }
    }
    // The change is made on a copy and handed to publish() as a finished list, the pattern the
    // other operations here follow too.
    QList<Annotation> next = m_annotations;
    next.append(copy);
    publish(std::move(next));
    // Selected only after publishing, so the id already belongs to an annotation in the list.
    setSelectedID(copy.id);
    logg(LogArea::editor, "add " + AnnotationKinds::rawValue(copy.kind) + " at " + logDescription(copy.boundingRect()) +
                              " \u2014 " + QString::number(m_annotations.size()) + " total");
}

// Opens no undo step, so a run of calls can share the one the caller opened with beginChange().
// Without a selection the mutation is not run.
void EditorModel::updateSelected(const std::function<void(Annotation &)> &mutation) {
    const int i = indexOfSelected();
    if (i < 0) return;
    QList<Annotation> next = m_annotations;
    mutation(next[i]);
    publish(std::move(next));
}

void EditorModel::updateAnnotation(const QUuid &id, const std::function<void(Annotation &)> &mutation) {
    for (qsizetype i = 0; i < m_annotations.size(); ++i) {
        if (m_annotations[i].id != id) continue;
        QList<Annotation> next = m_annotations;
        mutation(next[i]);
        publish(std::move(next));
        return;
    }
}

// Unlike deleteSelected(), this opens no undo step. An unknown id publishes nothing.
void EditorModel::removeAnnotation(const QUuid &id) {
    QList<Annotation> next = m_annotations;
    if (next.removeIf([&id](const Annotation &a) { return a.id == id; }) == 0) return;
    publish(std::move(next));
    if (m_selectedID == id) setSelectedID(std::nullopt);
}

// Gives -1 for an unknown id and also for an annotation of another kind, so the text operations
// leave shapes alone.
int EditorModel::indexOfText(const QUuid &id) const {
    for (qsizetype i = 0; i < m_annotations.size(); ++i) {
        if (m_annotations[i].id == id) {
            return m_annotations[i].kind == AnnotationKind::text ? static_cast<int>(i) : -1;
        }
    }
    return -1;
}

void EditorModel::updateText(const QUuid &id, const QString &text) {
    const int i = indexOfText(id);
    if (i < 0) return;
    QList<Annotation> next = m_annotations;
    next[i].text = text;
    // Published twice: first the new text in its old box, then with the box fitted. The list is
    // not moved here because the fitting below still needs it.
    publish(next);
    TextBoxFitter::fitTextGeometry(next[i], m_imageSize.width());
    publish(std::move(next));
}

void EditorModel::fitTextAnnotation(const QUuid &id) {
    const int i = indexOfText(id);
    if (i < 0) return;
    QList<Annotation> next = m_annotations;
    TextBoxFitter::fitTextGeometry(next[i], m_imageSize.width());
    publish(std::move(next));
}

void EditorModel::deleteSelected() {
    if (!m_selectedID) return;
    beginChange();
    const QUuid id = *m_selectedID;
    const int i = indexOfSelected();
    // Read before the removal, because the log line is written once the annotation is gone.
    const QString kindName = i >= 0 ? AnnotationKinds::rawValue(m_annotations[i].kind) : QStringLiteral("?");
    QList<Annotation> next = m_annotations;
    next.removeIf([&id](const Annotation &a) { return a.id == id; });
    publish(std::move(next));
    setSelectedID(std::nullopt);
    logg(LogArea::editor, "delete " + kindName + " \u2014 " + QString::number(m_annotations.size()) + " remain");
}

void EditorModel::duplicateSelected() {
    const auto sel = selected();
    if (!sel) return;
    beginChange();
    Annotation copy = *sel;
    // A fresh id keeps the selection and the redaction patches of the copy apart from those of its
    // source.
    copy.id = QUuid::createUuid();
    copy.translate(kDuplicateOffset, kDuplicateOffset);
    if (copy.kind == AnnotationKind::counter) copy.number = nextCounterNumber();
    QList<Annotation> next = m_annotations;
    next.append(copy);
    publish(std::move(next));
    setSelectedID(copy.id);
}

void EditorModel::bringForward() {
    const int i = indexOfSelected();
    // The last item has nothing to swap with. Returning before beginChange() keeps a call without
    // effect from adding an undo step.
    if (i < 0 || i >= m_annotations.size() - 1) return;
    beginChange();
    QList<Annotation> next = m_annotations;
    next.swapItemsAt(i, i + 1);
    publish(std::move(next));
}

void EditorModel::sendBackward() {
    const int i = indexOfSelected();
    // Covers both no selection (-1) and the first item (0), which has nothing before it.
    if (i <= 0) return;
    beginChange();
    QList<Annotation> next = m_annotations;
    next.swapItemsAt(i, i - 1);
    publish(std::move(next));
}

// Continues from the largest number and fills no gaps: counters 1, 2 and 5 give 6. The flag tells
// an empty document, which starts at 1, from one holding negative numbers, where -3 gives -2.
int64_t EditorModel::nextCounterNumber() const {
    bool any = false;
    int64_t largest = std::numeric_limits<int64_t>::min();
    for (const Annotation &a : m_annotations) {
        if (a.kind != AnnotationKind::counter) continue;
        any = true;
        largest = std::max(largest, a.number);
    }
    if (!any) return 1;
    // A file may hold the largest 64-bit number; stay there rather than wrap.
    return largest == std::numeric_limits<int64_t>::max() ? largest : largest + 1;
}

void EditorModel::clearSample() {
    // Repeated calls with no sample held emit no signal.
    if (!m_sampledColor && !m_sampledPoint) return;
    m_sampledColor.reset();
    m_sampledPoint.reset();
    Q_EMIT sampledColorChanged();
}

void EditorModel::sampleColor(const QPointF &point) {
    const double w = m_imageSize.width(), h = m_imageSize.height();
    // Written as a negated range so that NaN coordinates also count as outside. The right and
    // bottom edges are excluded.
    if (!(point.x() >= 0 && point.x() < w && point.y() >= 0 && point.y() < h)) {
        clearSample();
        return;
    }

    const QImage *source = &m_image;
    if (!m_annotations.isEmpty() && m_compositeProvider) {
        // The composite is made again only when the annotations differ from those it was made for.
        // An empty result is cached too, so the provider is not asked again until they change, and
        // sampling falls back to the plain image.
        if (!m_compositeCache || m_compositeKey != m_annotations) {
            m_compositeCache = m_compositeProvider();
            m_compositeKey = m_annotations;
        }
        if (*m_compositeCache && !(*m_compositeCache)->isNull()) source = &**m_compositeCache;
    }
    if (source->isNull()) {
        clearSample();
        return;
    }

    const int bw = source->width(), bh = source->height();
    // Scales points to pixels of the chosen source: 800 pixels over 400 points puts x = 100.3 at
    // 200.6, so pixel 200. The clamp keeps the index within the image.
    const int px = std::clamp(truncToIntClamped(std::floor(bw / std::max(w, 1.0) * point.x())), 0, bw - 1);
    const int py = std::clamp(truncToIntClamped(std::floor(bh / std::max(h, 1.0) * point.y())), 0, bh - 1);

    // Read the pixel as 8-bit premultiplied RGBA and un-premultiply it.
    const QImage pixel = source->copy(px, py, 1, 1).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixel.isNull()) return;
    const uchar *bytes = pixel.constBits();
    const double a = bytes[3] / 255.0;
    // A fully transparent pixel would divide by zero, so it is divided by 1 instead. Otherwise a
    // red byte of 64 at alpha 128 gives 0.5, and the cap at 1 absorbs rounding.
    const double t = a > 0 ? a : 1.0;
    m_sampledColor = RGBAColor{std::min(bytes[0] / 255.0 / t, 1.0), std::min(bytes[1] / 255.0 / t, 1.0),
                               std::min(bytes[2] / 255.0 / t, 1.0), a};
    m_sampledPoint = point;
    Q_EMIT sampledColorChanged();
}

void EditorModel::copySampledHex() const {
    if (!m_sampledColor) return;
    // The clipboard belongs to QGuiApplication, so under a plain QCoreApplication nothing is
    // copied.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->clipboard()->setText(m_sampledColor->hex());
    }
}
