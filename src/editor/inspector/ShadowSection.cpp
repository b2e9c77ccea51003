/*
 * Shows and edits the optional shadow of the live style. The switch sets or clears the whole
 * shadow, while the menus change one field of an existing shadow through writeShadow(). Values
 * travel back to the controls only in refresh(), which reads the model anew and hides the value
 * rows when no shadow is set.
 */
#include "editor/inspector/ShadowSection.h"

#include "editor/inspector/StyleEdit.h"
#include "editor/inspector/StyleRules.h"
#include "editor/model/EditorModel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ShadowSection::ShadowSection(EditorModel &model, QWidget *parent)
    : InspectorSection(model, QStringLiteral("Shadow"), parent) {
    m_switch = new InspectorSwitch(this);
    m_switch->setObjectName(QStringLiteral("shadowSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Shadow"));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        StyleEdit::commit(m_model, [on](LiveStyle &x) {
            x.setShadow(on ? std::optional<ShadowStyle>(StyleRules::defaultShadow()) : std::nullopt);
        });
    });
    header()->addWidget(m_switch);

    // One container for both rows lets refresh() hide them together. It must exist before
    // shadowNumber() is called, which uses it as the menus' parent.
    m_values = new QWidget(this);
    auto *rows = new QVBoxLayout(m_values);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    m_color = new ColorField(m_values);
    first->addWidget(m_color, 1);
    m_opacity = new MenuField(66, QString(), m_values);
    for (int n : StyleRules::shadowOpacities()) {
        m_opacity->addItem(QString::number(n) + QLatin1Char('%'), [this, n] {
            // The menu counts in percent and the style in fractions, so 35 is stored as 0.35.
            // writeShadow() touches the live style alone; the next line carries the change to a
            // selected annotation.
            writeShadow([n](ShadowStyle &s) { s.opacity = n / 100.0; });
            if (m_model.selectedID()) m_model.applyStyleToSelection();
        });
    }
    first->addWidget(m_opacity);
    rows->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    m_x = shadowNumber(StyleRules::shadowXOffsets(), &ShadowStyle::x);
    m_y = shadowNumber(StyleRules::shadowYOffsets(), &ShadowStyle::y);
    m_blur = shadowNumber(StyleRules::shadowBlurs(), &ShadowStyle::blur);
    for (MenuField *f : {m_x, m_y, m_blur}) second->addWidget(f, 1);
    rows->addLayout(second);
    content()->addWidget(m_values);
    refresh();
}

// The member pointer picks which of x, y or blur the menu writes, so one function serves all
// three.
MenuField *ShadowSection::shadowNumber(const QList<int> &options, double ShadowStyle::*field) {
    auto *menu = new MenuField(std::nullopt, QString(), m_values);
    addNumberItems(menu, m_model, options, QString(),
                   [this, field](double v) { writeShadow([field, v](ShadowStyle &s) { s.*field = v; }); });
    return menu;
}

void ShadowSection::writeShadow(const std::function<void(ShadowStyle &)> &change) {
    // Without a shadow there is nothing to change, and none is made.
    auto shadow = m_model.style().shadow();
    if (!shadow) return;
    change(*shadow);
    m_model.style().setShadow(shadow);
}

bool ShadowSection::showsValues() const {
    // isVisible() would also be false while the panel itself is not on screen; isHidden() reports
    // only what refresh() chose.
    return !m_values->isHidden();
}

void ShadowSection::refresh() {
    const auto shadow = m_model.style().shadow();
    m_switch->showChecked(shadow.has_value());
    m_values->setVisible(shadow.has_value());
    // The hidden labels keep their last text until a shadow is set again.
    if (!shadow) return;
    const ShadowStyle s = StyleRules::shownShadow(*shadow);
    m_color->display(shadow->color.toQColor(), StyleRules::hexDigits(shadow->color));
    m_opacity->setLabel(StyleRules::percentText(s.opacity));
    m_x->setLabel(StyleRules::integerText(s.x) + QStringLiteral(" X"));
    m_y->setLabel(StyleRules::integerText(s.y) + QStringLiteral(" Y"));
    m_blur->setLabel(StyleRules::integerText(s.blur) + QStringLiteral(" Blur"));
}
