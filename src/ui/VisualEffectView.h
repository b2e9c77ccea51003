#pragma once

#include "ui/VisualEffectStyle.h"

#include <QWidget>

// The translucent background behind a window's or card's content: a painted
// tint per material that lets the desktop show through where a compositing
// manager runs, and an opaque fill where none does. It takes whatever size its
// parent gives it. Changing the material or blending repaints the same widget;
// the look never depends on whether its window is active, so floating windows
// that never take focus look the same as focused ones.
class VisualEffectView : public QWidget {
    Q_OBJECT

public:
    VisualEffectView(VisualEffectMaterial material, VisualEffectBlending blending, QWidget *parent = nullptr);

    VisualEffectMaterial material() const { return m_material; }
    VisualEffectBlending blending() const { return m_blending; }
    void setMaterial(VisualEffectMaterial material);
    void setBlending(VisualEffectBlending blending);
    // Overrides the compositor check (tests, or a host that knows better).
    void setCompositing(bool compositing);
    bool compositing() const { return m_compositing; }

    // The colour painted now.
    QColor currentFill() const;

    // Whether see-through windows are possible on this display now.
    static bool translucencyAvailable();
    // Whether the materials' fills are painted see-through: translucency is
    // available and what shows through stays readable (no Wayland compositor
    // showing an Xwayland window unblurred); else they are opaque.
    static bool seeThroughFills();
    // Makes a top-level window see-through where the fills are; call before
    // the window is first shown. True when it is.
    static bool prepareWindow(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VisualEffectMaterial m_material;
    VisualEffectBlending m_blending;
    bool m_compositing;
};
