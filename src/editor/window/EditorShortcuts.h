#pragma once

#include "editor/model/EditorTool.h"

#include <QObject>

#include <functional>
#include <optional>

class EditorModel;

// The editor's keyboard shortcuts, apart from where the keys come from:
// EditorKeyFilter feeds it the key presses and releases of the editor
// window. Ctrl stands where the design has Command; tool letters come from
// the key itself, so keyboard layouts and Caps Lock do not change them.
class EditorShortcuts : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onCopyText;
        std::function<void()> onClose;
    };
    // One key press or release as the window saw it.
    struct Key {
        int key = 0;  // Qt::Key
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat = false;
        // A text field of the window has the keyboard focus.
        bool textEditing = false;
    };

    EditorShortcuts(EditorModel &model, Actions actions, QObject *parent = nullptr);

    // True when the press was handled and is consumed; false lets it go on
    // to the focused control and the application's shortcuts.
    bool keyPress(const Key &key);
    // Space released while a tool is remembered: restores it (true).
    bool keyRelease(const Key &key);
    // The canvas left the screen: forget the remembered tool, keep the current one.
    void reset();

    std::optional<EditorTool> toolBeforeSpacePan() const { return m_toolBeforeSpacePan; }
    // Moves the selection by `amount` image points toward the arrow key's
    // direction, as one undo step; false without a selection or for another key.
    bool nudgeSelection(int key, double amount);

    // Shift, Ctrl, Alt and Meta: the modifiers a shortcut looks at.
    static Qt::KeyboardModifiers relevant(Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    // A tool was remembered for the Space pan, or given back.
    void spacePanChanged(bool active);

private:
    bool handleKey(const Key &key);

    EditorModel &m_model;
    Actions m_actions;
    std::optional<EditorTool> m_toolBeforeSpacePan;
};
