/*
 * Turns key presses and releases into changes on the EditorModel or calls to the two callbacks.
 * keyPress() deals with the Space pan first and passes the other presses to handleKey(), which
 * tries modifier combinations before plain keys. The boolean result travels back to the caller,
 * which uses it to decide whether the key goes on to the focused control. The remembered tool ties
 * keyPress(), keyRelease() and reset() together: it is set only while a Space pan is under way.
 */
#include "editor/window/EditorShortcuts.h"

#include "editor/model/EditorModel.h"

namespace {

// The tool whose letter the key is; the letter comes from the key, not from
// the text it types.
std::optional<EditorTool> toolForKey(int key) {
    if (key < Qt::Key_A || key > Qt::Key_Z) return std::nullopt;
    // Qt's letter keys are consecutive, so Qt::Key_C lies 2 past Qt::Key_A and gives 'c', the
    // lower-case form the tools' shortcuts are compared in.
    const QChar letter(char16_t(u'a' + (key - Qt::Key_A)));
    for (EditorTool tool : EditorTools::allCases()) {
        if (EditorTools::shortcut(tool) == letter) return tool;
    }
    return std::nullopt;
}

}  // namespace

EditorShortcuts::EditorShortcuts(EditorModel &model, Actions actions, QObject *parent)
    : QObject(parent), m_model(model), m_actions(std::move(actions)) {}

// Drops flags such as Qt::KeypadModifier, so that Enter on the numeric keypad still compares equal
// to no modifiers in handleKey().
Qt::KeyboardModifiers EditorShortcuts::relevant(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool EditorShortcuts::keyPress(const Key &key) {
    if (key.key == Qt::Key_Space && !key.autoRepeat && !key.textEditing) {
        // With the hand tool already chosen there is nothing to remember or restore, yet the press
        // is still consumed.
        if (m_model.tool() != EditorTool::hand) {
            m_toolBeforeSpacePan = m_model.tool();
            m_model.setTool(EditorTool::hand);
            Q_EMIT spacePanChanged(true);
        }
        return true;
    }
    return handleKey(key);
}

bool EditorShortcuts::keyRelease(const Key &key) {
    // X11 repeats a held key as release and press pairs: only the real
    // release ends the pan.
    if (key.key != Qt::Key_Space || key.autoRepeat || !m_toolBeforeSpacePan) return false;
    const EditorTool tool = *m_toolBeforeSpacePan;
    m_toolBeforeSpacePan.reset();
    m_model.setTool(tool);
    Q_EMIT spacePanChanged(false);
    return true;
}

void EditorShortcuts::reset() {
    // Without a pan under way no signal goes out. After a reset the later Space release finds
    // nothing remembered and is not consumed.
    if (!m_toolBeforeSpacePan) return;
    m_toolBeforeSpacePan.reset();
    Q_EMIT spacePanChanged(false);
}

bool EditorShortcuts::handleKey(const Key &key) {
    if (key.textEditing) return false;
    const Qt::KeyboardModifiers mods = relevant(key.modifiers);
    // The modifiers must match exactly: Ctrl+Alt+Z fits neither block and is refused further down.
    if (mods == (Qt::ShiftModifier | Qt::ControlModifier)) {
        if (key.key == Qt::Key_Z) {
            m_model.history().redo();
        } else if (key.key == Qt::Key_C) {
            if (m_actions.onCopyText) m_actions.onCopyText();
        } else {
            return false;
        }
        return true;
    }
    if (mods == Qt::ControlModifier) {
        if (key.key == Qt::Key_Z) {
            m_model.history().undo();
        } else if (key.key == Qt::Key_D) {
            m_model.annotationList().duplicateSelected();
        } else {
            return false;
        }
        return true;
    }
    const bool arrow =
        key.key == Qt::Key_Left || key.key == Qt::Key_Right || key.key == Qt::Key_Up || key.key == Qt::Key_Down;
    // Shift is let through here only to turn the step of 1 into 10.
    if ((mods & ~Qt::ShiftModifier) == Qt::NoModifier && arrow) {
        return nudgeSelection(key.key, (mods & Qt::ShiftModifier) ? 10.0 : 1.0);
    }
    if (mods != Qt::NoModifier) return false;

    switch (key.key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_model.tool() != EditorTool::crop) return false;
            m_model.applyCrop();
            return true;
        case Qt::Key_Tab:
            if (m_model.tool() != EditorTool::eyedropper || !m_model.eyedropper().sampledColor()) return false;
            m_model.eyedropper().copySampledHex();
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            if (!m_model.selectedID()) return false;
            m_model.annotationList().deleteSelected();
            return true;
        case Qt::Key_Escape:
            // One press does one thing: it cancels a crop, otherwise drops the selection,
            // otherwise asks to close. The key is consumed in each case.
            if (m_model.tool() == EditorTool::crop) {
                m_model.cancelCrop();
            } else if (m_model.selectedID()) {
                m_model.annotationList().setSelectedID(std::nullopt);
            } else if (m_actions.onClose) {
                m_actions.onClose();
            }
            return true;
        default:
            break;
    }
    const std::optional<EditorTool> tool = toolForKey(key.key);
    if (!tool) return false;
    m_model.setTool(*tool);
    return true;
}

bool EditorShortcuts::nudgeSelection(int key, double amount) {
    if (!m_model.selectedID()) return false;
    QPointF offset;
    switch (key) {
        case Qt::Key_Left:
            offset = {-amount, 0};
            break;
        case Qt::Key_Right:
            offset = {amount, 0};
            break;
        case Qt::Key_Down:
            offset = {0, amount};
            break;
        case Qt::Key_Up:
            offset = {0, -amount};
            break;
        default:
            return false;
    }
    // The history step is opened before the annotation moves, once for every call, auto-repeated
    // presses included.
    m_model.history().beginChange();
    m_model.annotationList().updateSelected([offset](Annotation &a) {
        // All coordinates take the same offset, so the shape is kept: Shift+Left adds (-10, 0) to
        // each point.
        a.start += offset;
        a.end += offset;
        for (QPointF &p : a.points) p += offset;
    });
    return true;
}
