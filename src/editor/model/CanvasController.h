#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasRenderer.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>

class EditorModel;

// The pointer rules of the canvas, without a widget: selecting, moving and
// resizing annotations, drawing new ones with the current tool, the
// eyedropper, drawing and adjusting the pending crop, and typing into text
// annotations in place. The widget hands it plain view points (origin at the
// canvas's top-left, y down); it edits the model and holds the view state the
// renderer shows (draft, interaction, open text box, hover).
class CanvasController : public QObject {
    Q_OBJECT

public:
    // Grab distances, in view points.
    static constexpr double kHandleHitRadius = 11;
    static constexpr double kCropHandleHitRadius = 18;
    static constexpr double kCropEdgeTolerance = 8;
    // Drags shorter than these in both axes (view points) count as clicks.
    static constexpr double kShapeClick = 4;
    static constexpr double kCropClick = 6;

    // The pointer interaction in progress.
    struct Interaction {
        enum class Kind { move, resize, cropCreate, cropMove, cropResize, create, dismissTextEditing };
        Kind kind = Kind::create;
        QUuid id;             // move, resize
        Annotation original;  // move, resize: as it was at the press
        QPointF grab;         // move, cropMove: the press point (image points)
        CanvasGeometry::Handle handle = CanvasGeometry::Handle::topLeft;  // resize, cropResize
        QRectF originalRect;                                              // cropMove, cropResize
        QPointF anchor;                                                   // cropCreate
        // move, resize: the undo checkpoint is taken at the first real
        // movement, so a click after an undo does not empty the redo stack.
        bool checkpointTaken = false;

        static Interaction of(Kind kind) {
            Interaction i;
            i.kind = kind;
            return i;
        }
    };

    enum class Cursor { arrow, openHand, pointingHand, crosshair };

    explicit CanvasController(EditorModel &model, QObject *parent = nullptr);

    EditorModel &model() const { return m_model; }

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

    // Text editing in place.
    void beginTextEditing(const QUuid &id, bool snapshot);
    void commitTextEditing(bool deselect);
    QString text(const QUuid &id) const;
    void setText(const QUuid &id, const QString &text);
    // Keyboard focus of the text box: moving it away from the open box
    // commits it.
    void setFocusedText(std::optional<QUuid> id);

    // View state.
    const std::optional<Annotation> &draft() const { return m_draft; }
    const std::optional<Interaction> &interaction() const { return m_interaction; }
    std::optional<QUuid> editingTextID() const { return m_editingTextID; }
    std::optional<QUuid> focusedText() const { return m_focusedText; }
    std::optional<QPointF> hoverPoint() const { return m_hoverPoint; }
    std::optional<CanvasGeometry::Handle> hoveredCropHandle() const;
    Cursor cursor() const;
    // What the renderer draws now.
    CanvasScene scene() const;

    // Annotation under an image point; handle of the selection under a view point.
    std::optional<QUuid> hitTest(const QPointF &p) const;
    QRectF clampedToCropBounds(const QRectF &rect) const;

Q_SIGNALS:
    // The view state changed: the canvas repaints.
    void viewChanged();
    // The open text box wants keyboard focus (asked once it exists).
    void textFocusRequested(const QUuid &id);

private:
    void dragChanged(const QPointF &v);
    void startSelect(const QPointF &p, const QPointF &v);
    void startCreate(AnnotationKind kind, const QPointF &p);
    void startCrop(const QPointF &p, const QPointF &v);
    void update(const QPointF &p, const QPointF &v);
    void updateDraft(const QPointF &p);
    void finishCreate(const QPointF &p, const QPointF &moved);
    void finishCrop(const QPointF &moved);
    void select(const QUuid &id);
    std::optional<Annotation> annotation(const QUuid &id) const;

    EditorModel &m_model;
    double m_scale = 1;
    std::optional<Annotation> m_draft;
    std::optional<Interaction> m_interaction;
    std::optional<QUuid> m_editingTextID;
    std::optional<QUuid> m_focusedText;
    std::optional<QPointF> m_hoverPoint;
    std::optional<QPointF> m_pressPoint;  // view points, while a button is down
};
