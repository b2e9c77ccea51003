#pragma once

#include "editor/model/EditorTool.h"

#include <QMap>
#include <QScrollArea>

class EditorModel;
class ToolRailButton;

// The column of tools on the left: the fifteen tools in their order, a
// separator and the Delete button, which is live only with a selection.
class EditorToolRail : public QScrollArea {
    Q_OBJECT
public:
    explicit EditorToolRail(EditorModel &model, QWidget *parent = nullptr);

    ToolRailButton *button(EditorTool tool) const { return m_buttons.value(tool); }
    ToolRailButton *deleteButton() const { return m_delete; }
    // "Arrow  (A)": the label, two spaces and the letter.
    static QString tip(EditorTool tool);

private:
    void sync();

    EditorModel &m_model;
    QMap<EditorTool, ToolRailButton *> m_buttons;
    ToolRailButton *m_delete;
};
