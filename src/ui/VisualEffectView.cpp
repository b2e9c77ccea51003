/*
 * Fills a widget's whole rectangle with one colour, worked out anew at each paint from the
 * material, the blending, the palette and the compositing flag. The setters change one of these
 * and schedule a repaint, or return early when the value is the same. The window system is asked
 * once, in the constructor; after that the flag changes only through setCompositing().
 */
#include "ui/VisualEffectView.h"

#include "platform/WindowSystem.h"

#include <QPainter>

VisualEffectView::VisualEffectView(VisualEffectMaterial material, VisualEffectBlending blending, QWidget *parent)
    : QWidget(parent), m_material(material), m_blending(blending), m_compositing(seeThroughFills()) {
    // The fill may be translucent, so Qt must not take this widget as covering what lies beneath
    // it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VisualEffectView::setMaterial(VisualEffectMaterial material) {
    if (material == m_material) return;
    m_material = material;
    update();
}

void VisualEffectView::setBlending(VisualEffectBlending blending) {
    if (blending == m_blending) return;
    m_blending = blending;
    update();
}

void VisualEffectView::setCompositing(bool compositing) {
    if (compositing == m_compositing) return;
    m_compositing = compositing;
    update();
}

// The appearance is read from the palette on each call rather than stored, so a paint after a
// theme change uses the new one.
QColor VisualEffectView::currentFill() const {
    return VisualEffectStyle::fill(m_material, m_blending, Brand::appearanceOf(palette()), m_compositing);
}

bool VisualEffectView::translucencyAvailable() {
    // Without a window system (offscreen tests) windows paint opaque.
    return WindowSystem::current().isCompositing();
}

bool VisualEffectView::seeThroughFills() {
    return translucencyAvailable() && WindowSystem::current().seeThroughFillsReadable();
}

bool VisualEffectView::prepareWindow(QWidget *window) {
    // On false the window is left untouched and keeps its ordinary opaque background.
    if (!window || !seeThroughFills()) return false;
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_NoSystemBackground);
    return true;
}

void VisualEffectView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Behind the window the tint replaces the cleared window surface; within the
    // window it lies over the content painted below it.
    if (m_blending == VisualEffectBlending::behindWindow) painter.setCompositionMode(QPainter::CompositionMode_Source);
    // In Source mode the fill's alpha is written as it is, so a 0.80 tint leaves the surface at
    // 0.80 whatever was there before.
    painter.fillRect(rect(), currentFill());
}
