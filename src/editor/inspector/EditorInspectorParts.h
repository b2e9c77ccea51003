#pragma once

#include "editor/window/EditorView.h"

// The style bar and the properties inspector for the editor window's two
// places: hand these to EditorView (through MainView or EditorHost).
EditorViewParts editorInspectorParts();
