#pragma once

#include "editor/inspector/StyleRules.h"

class EditorModel;
class StylePart;
class QWidget;

// Makes one group of the style bar over the model. Every control in it
// commits through StyleEdit; the bar's selection actions and crop buttons
// call the model's own operations.
namespace StyleBarSections {

StylePart *make(StyleRules::BarSection section, EditorModel &model, QWidget *parent);

}  // namespace StyleBarSections
