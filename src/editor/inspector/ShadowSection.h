#pragma once

#include "editor/inspector/InspectorKit.h"
#include "editor/model/ShadowStyle.h"

// The drop-shadow section: its own header with a switch (on writes the
// default shadow, off writes none) and, while a shadow is set, its colour
// with the opacity menu and the X, Y and Blur menus.
class ShadowSection : public InspectorSection {
    Q_OBJECT
public:
    ShadowSection(EditorModel &model, QWidget *parent);
    void refresh() override;

    InspectorSwitch *toggle() const { return m_switch; }
    ColorField *colorField() const { return m_color; }
    MenuField *opacityMenu() const { return m_opacity; }
    MenuField *xMenu() const { return m_x; }
    MenuField *yMenu() const { return m_y; }
    MenuField *blurMenu() const { return m_blur; }
    // Whether the two rows of values are shown.
    bool showsValues() const;

private:
    // One of the three number menus (`shadowNumber`): the value's whole
    // part and its name; items are the bare numbers.
    MenuField *shadowNumber(const QList<int> &options, double ShadowStyle::*field);
    void writeShadow(const std::function<void(ShadowStyle &)> &change);

    InspectorSwitch *m_switch;
    QWidget *m_values;
    ColorField *m_color;
    MenuField *m_opacity;
    MenuField *m_x;
    MenuField *m_y;
    MenuField *m_blur;
};
