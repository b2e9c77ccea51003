#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/CanvasGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QUuid>

// The pointer interaction in progress on the canvas, from a press to its
// release.
struct CanvasInteraction {
    enum class Kind { move, resize, cropCreate, cropMove, cropResize, create, dismissTextEditing };
    Kind kind = Kind::create;
    QUuid id;                                                         // move, resize
    Annotation original;                                              // move, resize: as it was at the press
    QPointF grab;                                                     // move, cropMove: the press point (image points)
    CanvasGeometry::Handle handle = CanvasGeometry::Handle::topLeft;  // resize, cropResize
    QRectF originalRect;                                              // cropMove, cropResize
    QPointF anchor;                                                   // cropCreate
    // move, resize: the undo checkpoint is taken at the first real
    // movement, so a click after an undo does not empty the redo stack.
    bool checkpointTaken = false;

    static CanvasInteraction of(Kind kind) {
        CanvasInteraction i;
        i.kind = kind;
        return i;
    }
};
