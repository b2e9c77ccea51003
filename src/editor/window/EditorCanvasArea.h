#pragma once

#include <QPoint>
#include <QScrollArea>

#include <optional>

class EditorCanvas;
class EditorModel;
class EditorZoomControl;

// The scrollable canvas: the canvas centred on the stage with room around
// it, scrolled when it is larger than the view. With the hand tool a drag
// anywhere on the stage moves the scroll position; a touchpad pinch zooms.
class EditorCanvasArea : public QScrollArea {
    Q_OBJECT
public:
    EditorCanvasArea(EditorModel &model, EditorZoomControl &zoom, QWidget *parent = nullptr);

    EditorCanvas *canvas() const { return m_canvas; }
    // Scrolls so that the stage point under the pointer's press moves by
    // `translation` (the drag so far) from `start` (tests drive it directly).
    void panTo(const QPoint &start, const QPoint &translation);

protected:
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncScrollBars();
    bool handPan(QEvent *event);

    EditorModel &m_model;
    EditorZoomControl &m_zoom;
    EditorCanvas *m_canvas;
    std::optional<QPoint> m_panStart;  // scroll position at the drag's start
    QPoint m_panPress;                 // the press, in global coordinates
    double m_pinchTotal = 1.0;         // the pinch's factor since it began
};
