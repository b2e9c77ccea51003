#pragma once

#include "editor/window/ChromeButton.h"

#include <QColor>

// One colour of the style controls: a 20-point disc in a 26-point frame,
// ringed when it is the current colour, ringed faintly and grown a little
// under the pointer otherwise. The palette's white gets a stronger outline so
// it shows on the light mat.
class ColorSwatch : public ChromeButton {
    Q_OBJECT
public:
    ColorSwatch(const QColor &color, bool selected, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The scale the disc is drawn at: 1.08 while hovered and not selected.
    double drawScale() const;
    // The outline's opacity: 0.4 for exactly white, 0.15 otherwise.
    static double outlineOpacity(const QColor &color);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QColor m_color;
    bool m_selected;
};
