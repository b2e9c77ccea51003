/*
 * Decides when the model's zoom follows the window and when it is left alone. Changes of tool,
 * crop rectangle or viewport all end in autoFit, which does nothing while m_userSetZoom is true.
 * The manual commands set that flag before they write a zoom, and fitToWindow clears it before it
 * refits.
 */
#include "editor/window/EditorZoomControl.h"

#include "editor/model/EditorModel.h"
#include "editor/window/EditorLayout.h"

EditorZoomControl::EditorZoomControl(EditorModel &model, QObject *parent) : QObject(parent), m_model(model) {
    // Entering or leaving the crop tool changes the visible rectangle, and
    // so does applying a crop.
    connect(&model, &EditorModel::toolChanged, this, &EditorZoomControl::autoFit);
    connect(&model.crop(), &CropState::cropRectChanged, this, &EditorZoomControl::autoFit);
}

double EditorZoomControl::fitScale() const {
    return EditorLayout::fitScale(m_model.visibleRect(), m_viewport);
}

void EditorZoomControl::setViewport(const QSizeF &viewport) {
    m_viewport = viewport;
    autoFit();
}

void EditorZoomControl::autoFit() {
    if (m_userSetZoom) return;
    // The layout may return no value, and the model then keeps the zoom it has.
    if (const auto zoom = EditorLayout::autoFit(m_model.zoom(), m_model.visibleRect(), m_viewport)) {
        m_model.setZoom(*zoom);
    }
}

void EditorZoomControl::setUserSetZoom(bool value) {
    if (value == m_userSetZoom) return;
    m_userSetZoom = value;
    Q_EMIT userSetZoomChanged();
}

void EditorZoomControl::zoomIn() {
    setUserSetZoom(true);
    m_model.setZoom(EditorLayout::zoomedIn(m_model.zoom()));
}

void EditorZoomControl::zoomOut() {
    setUserSetZoom(true);
    m_model.setZoom(EditorLayout::zoomedOut(m_model.zoom()));
}

void EditorZoomControl::actualSize() {
    setUserSetZoom(true);
    m_model.setZoom(1.0);
}

void EditorZoomControl::fitToWindow() {
    setUserSetZoom(false);
    autoFit();
}

// Since the factor counts from the start of the gesture, it is applied to the zoom remembered at
// the first step. Applied to the current zoom, it would count the earlier steps again.
void EditorZoomControl::pinchChanged(double magnification) {
    if (!m_zoomAtPinchStart) m_zoomAtPinchStart = m_model.zoom();
    setUserSetZoom(true);
    m_model.setZoom(EditorLayout::pinched(*m_zoomAtPinchStart, magnification));
}

void EditorZoomControl::pinchEnded() {
    // Without this the next pinch would start from the zoom of the previous one.
    m_zoomAtPinchStart.reset();
}
