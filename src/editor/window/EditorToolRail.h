#pragma once

#include "editor/model/EditorTool.h"

#include <QMap>
#include <QScrollArea>

class EditorModel;
class ToolRailButton;
class ToolRailScrollHint;

// The column of tools on the left: the fifteen tools in their order, a
// separator and the Delete button, which is live only with a selection.
// On a screen too short for all of them the column scrolls, and a fading
// chevron at either end shows that more tools lie that way.
class EditorToolRail : public QScrollArea {
    Q_OBJECT
public:
    explicit EditorToolRail(EditorModel &model, QWidget *parent = nullptr);

    ToolRailButton *button(EditorTool tool) const { return m_buttons.value(tool); }
    ToolRailButton *deleteButton() const { return m_delete; }
    // "Arrow  (A)": the label, two spaces and the letter.
    static QString tip(EditorTool tool);
    ToolRailScrollHint *moreBelow() const { return m_moreBelow; }
    ToolRailScrollHint *moreAbove() const { return m_moreAbove; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();

    EditorModel &m_model;
    QMap<EditorTool, ToolRailButton *> m_buttons;
    ToolRailButton *m_delete;
    ToolRailScrollHint *m_moreAbove;
    ToolRailScrollHint *m_moreBelow;
};
