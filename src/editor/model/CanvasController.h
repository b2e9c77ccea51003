#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasInteraction.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/CropGesture.h"
#include "editor/model/DrawGesture.h"
#include "editor/model/EditGesture.h"
#include "editor/model/TextEditSession.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QUuid>

#include <optional>

class EditorModel;

// The pointer input of the canvas, without a widget. The widget hands it
// plain view points (origin at the canvas's top-left, y down); it routes each
// press to the gesture of the current tool (select and edit, draw, crop, the
// eyedropper), ends an open text box on a press outside it, and holds the view
// state the renderer shows (scale, interaction, hover).
class CanvasController : public QObject {
    Q_OBJECT

public:
    using Interaction = CanvasInteraction;

    // Grab distances and click sizes, in view points (see the gestures).
    static constexpr double kHandleHitRadius = EditGesture::kHandleHitRadius;
    static constexpr double kCropHandleHitRadius = CropGesture::kHandleHitRadius;
    static constexpr double kCropEdgeTolerance = CropGesture::kEdgeTolerance;
    static constexpr double kShapeClick = DrawGesture::kShapeClick;
    static constexpr double kCropClick = CropGesture::kClick;

    enum class Cursor { arrow, openHand, pointingHand, crosshair };

    explicit CanvasController(EditorModel &model, QObject *parent = nullptr);

    EditorModel &model() const { return m_model; }
    TextEditSession &textEditing() { return m_text; }
    const TextEditSession &textEditing() const { return m_text; }

    // View points per image point (the model's zoom in the window).
    double scale() const { return m_scale; }
    void setScale(double scale);
    bool isCropping() const;
    QRectF viewRect() const;
    CanvasGeometry::ViewMapping mapping() const;
    QPointF toImage(const QPointF &v) const { return mapping().toImage(v); }

    // Pointer input, in view points. A press is the first change of a drag;
    // Qt's double-click event is a press too, followed by its release and
    // then doubleClick().
    void press(const QPointF &v);
    void drag(const QPointF &v);
    void release(const QPointF &v);
    void doubleClick(const QPointF &v);
    // The pointer moved over the canvas without a button, or left it (none).
    void hover(std::optional<QPointF> v);

    // View state.
    const std::optional<Annotation> &draft() const { return m_draw.draft(); }
    const std::optional<Interaction> &interaction() const { return m_interaction; }
    std::optional<QPointF> hoverPoint() const { return m_hoverPoint; }
    std::optional<CanvasGeometry::Handle> hoveredCropHandle() const;
    Cursor cursor() const;
    // What the renderer draws now.
    CanvasScene scene() const;

    // Annotation under an image point.
    std::optional<QUuid> hitTest(const QPointF &p) const;

Q_SIGNALS:
    // The view state changed: the canvas repaints.
    void viewChanged();
    // The open text box wants keyboard focus (asked once it exists).
    void textFocusRequested(const QUuid &id);

private:
    void dragChanged(const QPointF &v);
    void start(const QPointF &p, const QPointF &v);
    void update(const QPointF &p, const QPointF &v);

    EditorModel &m_model;
    TextEditSession m_text;
    EditGesture m_edit;
    DrawGesture m_draw;
    CropGesture m_crop;
    double m_scale = 1;
    std::optional<Interaction> m_interaction;
    std::optional<QPointF> m_hoverPoint;
    std::optional<QPointF> m_pressPoint;  // view points, while a button is down
};
