/*
 * Keeps document states on two stacks and moves between them: each change checkpoints the state
 * before it, and undo and redo swap the current state for the last one on their stack. Both
 * directions share one routine, and undoStateChanged goes out only when a stack becomes empty or
 * stops being empty.
 */
#include "editor/model/EditHistory.h"

#include "editor/model/ExactCompare.h"
#include "support/AppLog.h"

bool operator==(const EditHistory::Snapshot &a, const EditHistory::Snapshot &b) {
    return a.annotations == b.annotations && ExactCompare::equal(a.cropRect, b.cropRect);
}

EditHistory::EditHistory(Capture capture, Restore restore, QObject *parent)
    : QObject(parent), m_capture(std::move(capture)), m_restore(std::move(restore)) {}

void EditHistory::notifyUndoState(bool couldUndo, bool couldRedo) {
    if (couldUndo != canUndo() || couldRedo != canRedo()) Q_EMIT undoStateChanged();
}

void EditHistory::beginChange() {
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    m_undoStack.append(m_capture());
    while (m_undoStack.size() > kUndoLimit) m_undoStack.removeFirst();
    m_redoStack.clear();
    notifyUndoState(couldUndo, couldRedo);
}

void EditHistory::undo() {
    step(m_undoStack, m_redoStack, "undo");
}

void EditHistory::redo() {
    step(m_redoStack, m_undoStack, "redo");
}

void EditHistory::step(QList<Snapshot> &from, QList<Snapshot> &to, const char *verb) {
    if (from.isEmpty()) return;
    const bool couldUndo = canUndo(), couldRedo = canRedo();
    const Snapshot s = from.takeLast();
    // Captured before the restore, or the state being left would be lost. One entry leaves `from`
    // as one joins `to`, so a step needs no trimming to kUndoLimit.
    to.append(m_capture());
    m_restore(s);
    notifyUndoState(couldUndo, couldRedo);
    const Snapshot now = m_capture();
    logg(LogArea::editor, QString::fromLatin1(verb) + " \u2192 " + QString::number(now.annotations.size()) +
                              " annotations, crop " +
                              (now.cropRect ? logDescription(*now.cropRect) : QStringLiteral("none")));
}
