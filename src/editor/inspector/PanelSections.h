#pragma once

#include "editor/inspector/StyleRules.h"
#include "editor/window/EditorActions.h"

class EditorModel;
class StylePart;
class QWidget;

// Makes one section of the inspector's Style tab for an annotation kind:
// Redaction, the colour row ("Stroke" or "Text"), Weight, Type, Padding,
// Text background, Fill, Background, Shadow and Quick actions. Every control
// commits through StyleEdit.
namespace PanelSections {

StylePart *make(StyleRules::PanelSection section, AnnotationKind kind, EditorModel &model, const EditorActions &actions,
                QWidget *parent);

}  // namespace PanelSections
