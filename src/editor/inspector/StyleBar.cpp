#include "editor/inspector/StyleBar.h"

#include "editor/inspector/StyleBarSections.h"
#include "editor/inspector/StylePart.h"
#include "editor/model/EditorModel.h"

#include <QHBoxLayout>

StyleBar::StyleBar(EditorModel &model, QWidget *parent) : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("StyleBar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    connect(&model, &EditorModel::toolChanged, this, &StyleBar::sync);
    connect(&model.annotationList(), &AnnotationList::selectionChanged, this, &StyleBar::sync);
    connect(&model.annotationList(), &AnnotationList::annotationsChanged, this, &StyleBar::sync);
    connect(&model.style(), &LiveStyle::styleChanged, this, &StyleBar::sync);
    connect(&model.crop(), &CropState::pendingCropChanged, this, &StyleBar::sync);
    connect(&model.eyedropper(), &Eyedropper::sampledColorChanged, this, &StyleBar::sync);
    sync();
}

StylePart *StyleBar::part(StyleRules::BarSection section) const {
    const qsizetype i = m_sections.indexOf(section);
    return i < 0 ? nullptr : m_parts.value(i);
}

void StyleBar::sync() {
    const auto kind = StyleRules::activeKind(m_model);
    const auto sections = StyleRules::barSections(m_model.tool(), kind, m_model.selectedID().has_value());
    if (!m_built || sections != m_sections || kind != m_kind) {
        m_sections = sections;
        m_kind = kind;
        rebuild();
        return;
    }
    for (StylePart *p : std::as_const(m_parts)) p->refresh();
}

void StyleBar::rebuild() {
    m_built = true;
    ++m_rebuilds;
    // The old groups go later: the control whose action led here may still
    // be on the stack.
    for (StylePart *p : std::as_const(m_parts)) {
        m_row->removeWidget(p);
        p->hide();
        p->deleteLater();
    }
    m_parts.clear();
    for (StyleRules::BarSection s : std::as_const(m_sections)) {
        StylePart *p = StyleBarSections::make(s, m_model, this);
        m_row->addWidget(p);
        // A child added to a bar already on screen is shown at once, not on
        // a later turn of the event loop.
        p->show();
        m_parts << p;
    }
    updateGeometry();
}
