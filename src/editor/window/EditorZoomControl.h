#pragma once

#include <QObject>
#include <QSizeF>

#include <optional>

class EditorModel;

// The editor's zoom: it keeps the model's zoom fitted to the canvas stack's
// size, the visible rectangle and the tool, until the user picks a zoom of
// their own (the buttons, "1:1", a pinch); "Fit to window" hands it back to
// the fit. The model holds the zoom itself.
class EditorZoomControl : public QObject {
    Q_OBJECT
public:
    explicit EditorZoomControl(EditorModel &model, QObject *parent = nullptr);

    bool userSetZoom() const { return m_userSetZoom; }
    QSizeF viewport() const { return m_viewport; }
    // The fit for the current viewport and visible rectangle.
    double fitScale() const;

    // The canvas stack got a new size (it refits unless the user chose).
    void setViewport(const QSizeF &viewport);
    void autoFit();
    void zoomIn();
    void zoomOut();
    void actualSize();
    void fitToWindow();
    // One step of a pinch: `magnification` is the gesture's total factor
    // since it began.
    void pinchChanged(double magnification);
    void pinchEnded();

Q_SIGNALS:
    void userSetZoomChanged();

private:
    void setUserSetZoom(bool value);

    EditorModel &m_model;
    QSizeF m_viewport;
    bool m_userSetZoom = false;
    std::optional<double> m_zoomAtPinchStart;
};
