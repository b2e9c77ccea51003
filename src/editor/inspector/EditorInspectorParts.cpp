/*
 * Fills the style bar and properties panel slots with factories; each call builds a new widget
 * without passing a parent, so the caller must place it.
 */
#include "editor/inspector/EditorInspectorParts.h"

#include "editor/inspector/PropertiesPanel.h"
#include "editor/inspector/StyleBar.h"

EditorViewParts editorInspectorParts() {
    EditorViewParts parts;
    parts.styleBar = [](EditorModel &model, const EditorActions &) -> QWidget * { return new StyleBar(model); };
    parts.propertiesPanel = [](EditorModel &model, const EditorActions &actions) -> QWidget * {
        return new PropertiesPanel(model, actions);
    };
    return parts;
}
