#pragma once

#include "editor/inspector/InspectorKit.h"

class QGraphicsOpacityEffect;

// The Arrange tab: "Order" with Forward and Backward side by side, "Object"
// with Duplicate and Delete. Each calls the model's own operation, which
// records its undo step. Without a selection the whole tab is dimmed to 0.4
// and inert.
class ArrangeSection : public StylePart {
    Q_OBJECT
public:
    ArrangeSection(EditorModel &model, QWidget *parent);
    void refresh() override;
    PanelButton *button(const QString &title) const;
    double drawnOpacity() const;

private:
    QList<PanelButton *> m_buttons;
    QGraphicsOpacityEffect *m_dim;
};

// What the inspector shows with nothing to edit: "Nothing selected" and a hint.
class EmptyState : public StylePart {
    Q_OBJECT
public:
    EmptyState(EditorModel &model, QWidget *parent);
};
