#pragma once

#include "editor/model/Annotation.h"

#include <QList>
#include <QObject>
#include <QRectF>

#include <functional>
#include <optional>

// The undo and redo stacks of one editor document. Undo works by
// checkpoints: beginChange() records the state `capture` returns just before
// a change; undo and redo hand a recorded state to `restore` and keep the
// state they leave on the other stack. At most kUndoLimit steps are kept.
class EditHistory : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoStateChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoStateChanged)

public:
    // What one step restores: the annotations and the applied crop.
    struct Snapshot {
        QList<Annotation> annotations;
        std::optional<QRectF> cropRect;
        friend bool operator==(const Snapshot &a, const Snapshot &b);
    };
    using Capture = std::function<Snapshot()>;
    using Restore = std::function<void(const Snapshot &)>;

    static constexpr int kUndoLimit = 100;

    EditHistory(Capture capture, Restore restore, QObject *parent = nullptr);

    void beginChange();
    void undo();
    void redo();
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    const QList<Snapshot> &undoStack() const { return m_undoStack; }
    const QList<Snapshot> &redoStack() const { return m_redoStack; }

Q_SIGNALS:
    void undoStateChanged();

private:
    // Restores the last snapshot of `from` and keeps the current state on
    // `to`. `verb` names the step in the log.
    void step(QList<Snapshot> &from, QList<Snapshot> &to, const char *verb);
    void notifyUndoState(bool couldUndo, bool couldRedo);

    Capture m_capture;
    Restore m_restore;
    QList<Snapshot> m_undoStack;
    QList<Snapshot> m_redoStack;
};
