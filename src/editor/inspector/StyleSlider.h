#pragma once

#include "editor/inspector/StyleRules.h"

#include <QAbstractSlider>

#include <functional>

// The style bar's small slider over one property's range: a thin track, the
// brand-coloured part up to the knob and a white knob. A press jumps to the
// pointer and a drag follows it; arrow keys step. Only a user's move calls
// `onMove` with the new value: showValue() moves the knob without it, so a
// value the slider cannot show (a 32-point line on a 1...24 slider) is never
// written back clamped.
class StyleSlider : public QAbstractSlider {
    Q_OBJECT
public:
    StyleSlider(StyleRules::SliderRange range, int width, std::function<void(double)> onMove,
                QWidget *parent = nullptr);

    const StyleRules::SliderRange &range() const { return m_range; }
    // Places the knob for a model value without telling anyone.
    void showValue(double value);
    // The model value of the knob's position.
    double currentValue() const { return m_range.value(value()); }
    // The x of a position's knob centre (tests press there).
    int xForPosition(int position) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int positionAt(double x) const;

    StyleRules::SliderRange m_range;
    std::function<void(double)> m_onMove;
    double m_grab = 0;  // the pointer's distance from the knob's centre while dragging it
};
