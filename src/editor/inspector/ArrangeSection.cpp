/*
 * Builds the inspector's buttons for reordering, duplicating and deleting the selected annotation,
 * and the text shown when there is nothing to edit. A click goes straight to the model's
 * annotation list. refresh() takes the enabled state and the opacity from the model's selection,
 * so it must run after the selection changes.
 */
#include "editor/inspector/ArrangeSection.h"

#include "editor/inspector/StyleControls.h"
#include "editor/model/EditorModel.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace SC = StyleControls;

ArrangeSection::ArrangeSection(EditorModel &model, QWidget *parent)
    : StylePart(model, parent), m_dim(new QGraphicsOpacityEffect(this)) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    // The actions outlive this constructor, so they copy this pointer; the model must outlive the
    // buttons.
    EditorModel *m = &model;
    // Also records the button in m_buttons, where button() looks it up. Capturing by reference is
    // fine here because make runs only inside the constructor.
    auto make = [&](const QString &icon, const QString &title, bool destructive, std::function<void()> action) {
        auto *b = new PanelButton(icon, title, destructive, std::move(action), this);
        m_buttons << b;
        return b;
    };
    auto *order = new InspectorSection(model, QStringLiteral("Order"), this);
    auto *pair = new QHBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(make(QStringLiteral("arrow.up.square"), QStringLiteral("Forward"), false,
                         [m] { m->annotationList().bringForward(); }));
    pair->addWidget(make(QStringLiteral("arrow.down.square"), QStringLiteral("Backward"), false,
                         [m] { m->annotationList().sendBackward(); }));
    order->content()->addLayout(pair);
    stack->addWidget(order);
    auto *object = new InspectorSection(model, QStringLiteral("Object"), this);
    object->content()->addWidget(make(QStringLiteral("plus.square.on.square"), QStringLiteral("Duplicate"), false,
                                      [m] { m->annotationList().duplicateSelected(); }));
    object->content()->addWidget(
        make(QStringLiteral("trash"), QStringLiteral("Delete"), true, [m] { m->annotationList().deleteSelected(); }));
    stack->addWidget(object);
    // One effect on the section fades all its children together; the widget takes ownership of it.
    setGraphicsEffect(m_dim);
    refresh();
}

// Matches the exact button text, such as "Forward", and returns null when there is none.
PanelButton *ArrangeSection::button(const QString &title) const {
    for (PanelButton *b : m_buttons) {
        if (b->text() == title) return b;
    }
    return nullptr;
}

double ArrangeSection::drawnOpacity() const {
    return m_dim->opacity();
}

// Disabling the section disables its child buttons as well, so the faded look and the ignored
// clicks change together.
void ArrangeSection::refresh() {
    const bool enabled = m_model.selectedID().has_value();
    setEnabled(enabled);
    m_dim->setOpacity(enabled ? 1.0 : 0.4);
}

// Both labels are fixed text, so nothing here depends on the selection.
EmptyState::EmptyState(EditorModel &model, QWidget *parent) : StylePart(model, parent) {
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 6, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(SC::text(QStringLiteral("Nothing selected"), SC::font(12, QFont::DemiBold), 0.75, this));
    QLabel *hint = SC::text(QStringLiteral("Pick a tool, or select an annotation to edit its properties."),
                            SC::font(11), 0.42, this);
    hint->setWordWrap(true);
    stack->addWidget(hint);
}
