#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class EditorShortcuts;
class QWidget;

// Feeds the editor's shortcuts from one place: a filter on the editor's own
// window (the native window every key press reaches once, before the focused
// control), installed while the editor is on screen. A filter on the whole
// application would see one press several times as it travels up the widget
// tree. Only while Space is held for the hand tool does a second filter watch
// the whole application, for the release of Space in any window.
class EditorKeyFilter : public QObject {
    Q_OBJECT
public:
    EditorKeyFilter(EditorShortcuts &shortcuts, QObject *parent = nullptr);
    ~EditorKeyFilter() override;

    // Starts or stops filtering `window`'s keys (null stops).
    void attach(QWindow *window);
    QWindow *attachedWindow() const { return m_window; }

    // True when `widget` takes typed text (a line or text field, a spin box,
    // an editable combo box): the editor's shortcuts then stay out of the way.
    static bool isTextInput(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchApplication(bool on);

    EditorShortcuts &m_shortcuts;
    QPointer<QWindow> m_window;
    bool m_watchingApplication = false;
};
