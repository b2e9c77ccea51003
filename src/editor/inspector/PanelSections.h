#pragma once

#include "editor/inspector/StyleRules.h"
#include "editor/window/EditorActions.h"

#include <QString>

class EditorModel;
class StylePart;
class QWidget;

// Makes one section of the inspector's Style tab for an annotation kind:
// Redaction, the colour row ("Stroke" or "Text"), Weight, Type, Padding,
// Text background, Fill, Background, Shadow and Quick actions. Every control
// commits through StyleEdit.
namespace PanelSections {

// What a section's part depends on besides the model: two parts of the same
// section and the same variant are interchangeable, so the panel keeps a
// part across a change of kind that leaves its variant alone.
QString variant(StyleRules::PanelSection section, AnnotationKind kind);

StylePart *make(StyleRules::PanelSection section, AnnotationKind kind, EditorModel &model, const EditorActions &actions,
                QWidget *parent);

}  // namespace PanelSections
