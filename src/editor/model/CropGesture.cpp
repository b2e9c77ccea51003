/*
 * Turns a press, drag and release into changes of the model's pending crop. start() picks the kind
 * of interaction and records the rectangle, handle or anchor it began with; update() recomputes
 * the pending crop from that record for each pointer position, and finish() settles the result.
 * The object keeps nothing but the model reference between calls, so the caller has to hand the
 * interaction from start() back to the other two.
 */
#include "editor/model/CropGesture.h"

#include "editor/model/CanvasHitTesting.h"
#include "editor/model/CropGeometry.h"
#include "editor/model/EditorModel.h"
#include "support/AppLog.h"

#include <algorithm>
#include <cmath>

using CanvasGeometry::Handle;
using Kind = CanvasInteraction::Kind;

namespace {

QString pointText(const QPointF &p) {
    return QStringLiteral("(%1,%2)").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
}

}  // namespace

// A rectangle that misses the bounds gives an empty QRectF, not an absent one, so callers still
// set a pending crop. No minimum size is enforced here; that waits for finish().
QRectF CropGesture::clampedToBounds(const QRectF &rect) const {
    QRectF out;
    if (!CropGeometry::intersect(rect.normalized(), CropGeometry::bounds(m_model.imageSize()), &out)) return QRectF();
    return out;
}

// Replaces the pending crop at once with a zero-sized one at the press point, so the previous
// pending rectangle is gone even if the press turns out to be a click.
CanvasInteraction CropGesture::drawNew(const QPointF &p, const QString &why) {
    logg(LogArea::crop, "draw new selection from " + pointText(p) + QStringLiteral(" \u2014 ") + why);
    m_model.crop().setPendingCrop(QRectF(p, QSizeF(0, 0)));
    CanvasInteraction i = CanvasInteraction::of(Kind::cropCreate);
    i.anchor = p;
    return i;
}

CanvasInteraction CropGesture::start(const QPointF &p, const QPointF &v, const CanvasGeometry::ViewMapping &map) {
    const auto pending = m_model.crop().pendingCrop();
    if (!pending) return drawNew(p, QStringLiteral("no selection"));
    const QRectF rect = *pending;
    auto resize = [&](Handle h, const char *what) {
        logg(LogArea::crop, QString::fromLatin1(what) + CanvasGeometry::handleName(h) + " on " + logDescription(rect));
        CanvasInteraction i = CanvasInteraction::of(Kind::cropResize);
        i.originalRect = rect;
        i.handle = h;
        return i;
    };
    // Handles go before edges, and edges before the inside: a press near a corner can be close to
    // an edge too, and a press just within the border also lies inside the rectangle. The first
    // match wins.
    if (const auto h =
            CanvasHitTesting::nearestHandle(CanvasGeometry::boxHandlePositions(rect), v, kHandleHitRadius, map)) {
        return resize(*h, "grab handle ");
    }
    if (const auto e = CanvasHitTesting::cropEdgeHit(rect, v, kEdgeTolerance, map)) return resize(*e, "grab edge ");
    if (rect.contains(p)) {
        logg(LogArea::crop, "move selection " + logDescription(rect));
        CanvasInteraction i = CanvasInteraction::of(Kind::cropMove);
        i.originalRect = rect;
        i.grab = p;
        return i;
    }
    return drawNew(p, "outside " + logDescription(rect));
}

void CropGesture::update(const CanvasInteraction &i, const QPointF &p) {
    CropState &crop = m_model.crop();
    switch (i.kind) {
        case Kind::cropCreate:
            crop.setPendingCrop(clampedToBounds(QRectF(i.anchor, p).normalized()));
            return;
        case Kind::cropMove: {
            // Worked out from the rectangle at the press, not from the last pending one, so
            // clamped steps don't add up and the crop follows the pointer again once it comes
            // back.
            const QRectF m = i.originalRect.translated(p - i.grab);
            const QRectF b = CropGeometry::bounds(m_model.imageSize());
            // Only the position is limited, so the size survives a push against the border: with
            // bounds ending at 1120, a crop 300 wide dragged to x = 1000 stops at 820.
            const double x = std::min(b.right() - m.width(), std::max(b.left(), m.left()));
            const double y = std::min(b.bottom() - m.height(), std::max(b.top(), m.top()));
            crop.setPendingCrop(QRectF(x, y, m.width(), m.height()));
            return;
        }
        case Kind::cropResize:
            crop.setPendingCrop(clampedToBounds(CanvasHitTesting::resizedBox(i.originalRect, i.handle, p)));
            return;
        default:
            return;
    }
}

void CropGesture::finish(const CanvasInteraction &i, const QPointF &moved) {
    CropState &crop = m_model.crop();
    const bool click = std::abs(moved.x()) < kClick && std::abs(moved.y()) < kClick;
    // Only a new selection treats a click specially: it falls back to the applied crop, or to the
    // whole image without one. A short move or resize is kept and normalised like a long one.
    if (i.kind == Kind::cropCreate && click) {
        crop.setPendingCrop(crop.cropRect().value_or(m_model.imageRect()));
    } else {
        crop.setPendingCrop(crop.normalizedCrop(crop.pendingCrop().value_or(m_model.imageRect())));
    }
    const auto now = crop.pendingCrop();
    logg(LogArea::crop, "selection now " + (now ? logDescription(*now) : QStringLiteral("none")) +
                            QStringLiteral(" \u2014 not applied yet"));
}

// Uses the same order and distances as start(), so the handle reported here is the one a press at
// that point would grab. The two have to change together.
std::optional<Handle> CropGesture::handleAt(const QPointF &v, const CanvasGeometry::ViewMapping &map) const {
    const auto pending = m_model.crop().pendingCrop();
    if (!pending) return std::nullopt;
    if (const auto h =
            CanvasHitTesting::nearestHandle(CanvasGeometry::boxHandlePositions(*pending), v, kHandleHitRadius, map)) {
        return h;
    }
    return CanvasHitTesting::cropEdgeHit(*pending, v, kEdgeTolerance, map);
}
