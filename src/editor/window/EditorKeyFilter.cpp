/*
 * Translates Qt key events into EditorShortcuts::Key values and hands them to m_shortcuts, whose
 * answer tells Qt whether the event stops here. The same object can be installed twice: on the
 * attached window, and on the application while spacePanChanged last reported true. eventFilter
 * therefore uses `watched` to tell which route an event took.
 */
#include "editor/window/EditorKeyFilter.h"

#include "editor/window/EditorShortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

EditorKeyFilter::EditorKeyFilter(EditorShortcuts &shortcuts, QObject *parent)
    : QObject(parent), m_shortcuts(shortcuts) {
    connect(&shortcuts, &EditorShortcuts::spacePanChanged, this, &EditorKeyFilter::watchApplication);
}

EditorKeyFilter::~EditorKeyFilter() {
    attach(nullptr);
    watchApplication(false);
}

void EditorKeyFilter::attach(QWindow *window) {
    if (window == m_window) return;
    // m_window is a QPointer, so a window destroyed earlier reads as null here and is not touched.
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) m_window->installEventFilter(this);
}

bool EditorKeyFilter::isTextInput(const QWidget *widget) {
    if (!widget) return false;
    if (auto *line = qobject_cast<const QLineEdit *>(widget)) return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget)) return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) return !plain->isReadOnly();
    // Counts even when read-only, unlike the text fields above.
    if (qobject_cast<const QAbstractSpinBox *>(widget)) return true;
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) return combo->isEditable();
    return false;
}

void EditorKeyFilter::watchApplication(bool on) {
    // Repeated signals with the same value change nothing, and qApp is null once the application
    // object is gone, which the destructor may meet.
    if (on == m_watchingApplication || !qApp) return;
    m_watchingApplication = on;
    if (on) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
    }
}

bool EditorKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // textEditing starts false and is filled in only for the editor's own window, so a release
    // seen elsewhere is passed on whatever has the focus.
    EditorShortcuts::Key input{key->key(), key->modifiers(), key->isAutoRepeat(), false};
    if (watched == m_window) {
        // Asks for the focus widget because `watched` is the native window, which says nothing
        // about the control being typed in.
        input.textEditing = isTextInput(QApplication::focusWidget());
        return type == QEvent::KeyPress ? m_shortcuts.keyPress(input) : m_shortcuts.keyRelease(input);
    }
    // The application-wide watch: only the release of Space, in any other
    // window (the editor's own window already passed through the branch above;
    // its widgets see the same event again further down and are skipped).
    if (type == QEvent::KeyRelease && watched->isWindowType()) return m_shortcuts.keyRelease(input);
    return false;
}
