/*
 * Paints the canvas from cached images of annotation runs, with one annotation, the split, drawn
 * live between those below and those above it. paint() sets up a LayeredPaint, whose prepare()
 * works out the device areas and the layer description before run() picks the split. If the layers
 * for that split are ready they are blitted; otherwise new ones are requested and this paint makes
 * do with the layers at hand plus a limited amount of direct drawing. Blits use view coordinates
 * and annotations use image points, so the painter's transform is switched between the two.
 */
#include "editor/model/LayeredCanvas.h"

#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorModel.h"
#include "editor/model/SceneLayers.h"

#include <QElapsedTimer>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace LayeredCanvas {

namespace {

// False for an unset id and also for one whose annotation is no longer in the list.
bool contains(const QList<Annotation> &annotations, const std::optional<QUuid> &id) {
    return id &&
           std::any_of(annotations.cbegin(), annotations.cend(), [&](const Annotation &a) { return a.id == *id; });
}

// A highlighter multiplies into what is under it: in a layer of its own over
// nothing it would not, so such runs are drawn directly.
bool multiplies(const QList<Annotation> &annotations, qsizetype from = 0) {
    return std::any_of(annotations.cbegin() + from, annotations.cend(),
                       [](const Annotation &a) { return a.kind == AnnotationKind::highlighter; });
}

qint64 pixels(const QRect &r) {
    // Widened before multiplying, so a large area cannot overflow int.
    return qint64(r.width()) * r.height();
}

// One paint through the layers: where it draws and what it may take.
class LayeredPaint {
public:
    // Holds references only and is meant to live for one paint. The painter's transform is saved
    // here, before inImagePoints() replaces it, because blit() needs the original.
    LayeredPaint(QPainter &painter, const CanvasScene &scene, CanvasCaches &caches,
                 const AnnotationPainter::Context &context)
        : m_painter(painter),
          m_scene(scene),
          m_caches(caches),
          m_context(context),
          m_viewTransform(painter.transform()) {}

    // Sets the areas up; false when they are too large for layers.
    bool prepare(const QRectF &area) {
        const QTransform device = m_painter.deviceTransform();
        // The square root of the determinant is the scale of one axis when both scale alike: a
        // factor of 2 gives a determinant of 4 and a ratio of 2. A zero or non-finite ratio is
        // refused because blit() divides by it.
        m_ratio = std::sqrt(std::abs(device.determinant()));
        if (!(m_ratio > 0) || !std::isfinite(m_ratio)) return false;
        const QRectF canvas(QPointF(0, 0), m_scene.frame.size() * m_scene.scale);
        const QRect whole = toDevice(canvas) & QRect(0, 0, 1 << 24, 1 << 24);
        m_needed = toDevice(area) & whole;
        if (m_needed.isEmpty() || pixels(m_needed) > SceneLayers::kMaxPixels) return false;
        // The part in view with a margin, so a scroll stays within it.
        const QRectF shown = m_scene.shownArea.value_or(canvas).intersected(canvas);
        // A quarter on either side makes an 800 wide view 1200 wide. If that is too many pixels
        // the margin is dropped, and then the area shrinks to m_needed, which has already passed
        // the limit.
        const double mx = shown.width() / 4, my = shown.height() / 4;
        m_wanted = (toDevice(shown.adjusted(-mx, -my, mx, my)) & whole) | m_needed;
        if (pixels(m_wanted) > SceneLayers::kMaxPixels) m_wanted = (toDevice(shown) & whole) | m_needed;
        if (pixels(m_wanted) > SceneLayers::kMaxPixels) m_wanted = m_needed;

        const EditorModel &model = *m_scene.model;
        const QPaintDevice *target = m_painter.device();
        // The part of the description shared by the layers of this paint; content() copies it and
        // adds the run of annotations.
        m_view.scale = m_scene.scale;
        m_view.frame = m_scene.frame;
        m_view.pixelRatio = m_ratio;
        m_view.dpiX = target ? target->logicalDpiX() : 72;
        m_view.dpiY = target ? target->logicalDpiY() : 72;
        m_view.imageKey = model.image().cacheKey();
        m_view.patchesRevision = m_caches.layers.patchesRevision();
        // Later calls on a QTransform apply to a point first, so the frame's origin is subtracted
        // before scaling. With the frame's left at 10 and a scale of 2, image x = 15 lands at view
        // x = 10.
        m_toImage = m_painter.transform();
        m_toImage.scale(m_scene.scale, m_scene.scale);
        m_toImage.translate(-m_scene.frame.left(), -m_scene.frame.top());
        return true;
    }

    void run() {
        SceneLayers &layers = m_caches.layers;
        const QList<Annotation> &all = m_scene.model->annotations();
        // The text being edited comes first, then the selection. With neither, the previous split
        // is kept while its annotation exists, so that deselecting does not by itself call for new
        // layers.
        std::optional<QUuid> wanted;
        if (contains(all, m_scene.editingTextID)) {
            wanted = m_scene.editingTextID;
        } else if (contains(all, m_scene.model->selectedID())) {
            wanted = m_scene.model->selectedID();
        } else if (contains(all, layers.split())) {
            wanted = layers.split();
        }
        const Split next = split(all, wanted);
        QList<SceneLayerContent> contents{content(next.below, true)};
        // No layer is requested for an upper run with a highlighter, as draw() paints that run
        // directly.
        if (!next.above.isEmpty() && !multiplies(next.above)) contents << content(next.above, false);
        const bool ready = std::all_of(contents.cbegin(), contents.cend(),
                                       [&](const SceneLayerContent &c) { return layers.find(c, m_needed); });
        if (ready) {
            // Recorded only once the layers are ready. Until then split() still names the
            // arrangement last shown, which the fallback below draws.
            layers.setSplit(wanted);
            draw(next);
            return;
        }
        // The lambda captures by reference, so it is valid only while this paint is running.
        layers.request(contents, m_needed, m_wanted, [&] {
            const EditorModel &model = *m_scene.model;
            return SceneLayerSources{model.image(), model.imageSize(), model.redactions().patches()};
        });
        // Meanwhile, what the layers last showed.
        draw(contains(all, layers.split()) ? split(all, layers.split()) : split(all, std::nullopt));
    }

private:
    // Applies the ratio but not the painter's translation, so device areas count from the view's
    // origin. Rounding goes outward: at ratio 1.5, x from 1 to 4 becomes 1.5 to 6 and then 1 to 6.
    QRect toDevice(const QRectF &view) const {
        return QRectF(view.topLeft() * m_ratio, view.size() * m_ratio).toAlignedRect();
    }

    SceneLayerContent content(const QList<Annotation> &annotations, bool withImage) const {
        SceneLayerContent c = m_view;
        c.annotations = annotations;
        c.withImage = withImage;
        return c;
    }

    void draw(const Split &s) {
        drawRun(s.below, true);
        if (s.index >= 0) {
            const Annotation &live = m_scene.model->annotations()[s.index];
            // A text being typed is left out here, since the inline field on the canvas already
            // shows it.
            const bool typed = live.kind == AnnotationKind::text && m_scene.editingTextID == live.id;
            if (!typed) {
                inImagePoints();
                m_caches.annotations.draw(m_painter, live, m_context);
            }
        }
        // The transform is set once for the run, as drawDirect() draws in image points.
        if (multiplies(s.above)) {
            inImagePoints();
            for (const Annotation &a : s.above) drawDirect(a, true);
        } else {
            drawRun(s.above, false);
        }
    }

    // The annotations in order, over the backdrop when `withImage`: from
    // the layers where they hold a run of them, else directly.
    void drawRun(const QList<Annotation> &annotations, bool withImage) {
        SceneLayers &layers = m_caches.layers;
        // Looks for a layer with exactly this run first; the piecewise drawing below is for when
        // there is none.
        if (const SceneLayers::Layer *layer = layers.find(content(annotations, withImage), m_needed)) {
            blit(*layer);
            return;
        }
        qsizetype at = 0;
        if (withImage) {
            // A layer that includes the image may hold highlighters, because they were multiplied
            // over the backdrop inside it. It must start at annotation 0, and the loop then goes
            // on after its last one.
            if (const SceneLayers::Layer *layer = layers.longestRun(m_view, true, annotations, 0, m_needed)) {
                blit(*layer);
                at = layer->content.annotations.size();
            } else {
                inImagePoints();
                CanvasRenderer::paintBackdrop(m_painter, m_scene.model->image(), m_scene.model->imageSize(),
                                              m_context.visible);
            }
        }
        while (at < annotations.size()) {
            // Looks at the whole rest of the run: with arrow, highlighter, line, separate layers
            // are ruled out at 0 and 1 and allowed again at 2.
            const bool canBlit = !multiplies(annotations, at);
            if (const SceneLayers::Layer *layer =
                    canBlit ? layers.longestRun(m_view, false, annotations, at, m_needed) : nullptr) {
                blit(*layer);
                // The loop moves on by the layer's length, so a layer found here must hold at
                // least one annotation.
                at += layer->content.annotations.size();
                continue;
            }
            // The time is shared by the runs below and above the split. It is tested before
            // drawing, so the last annotation drawn may go past the budget.
            if (m_directMs > kFallbackBudgetMs) {
                // Out of time: the layers still show what they hold; the
                // layer being rendered brings the rest.
                if (!canBlit) return;
                const auto [next, layer] = nextRun(annotations, at);
                if (!layer) return;
                blit(*layer);
                // Annotations before the run found are left out of this paint: from 3, a run of
                // four starting at 5 skips 3 and 4 and continues at 9.
                at = next + layer->content.annotations.size();
                continue;
            }
            const Annotation &a = annotations[at++];
            // A long stroke alone would take longer than the budget.
            if (SceneLayers::drawingCost(a) > kFallbackCostLimit) continue;
            // Needed before direct drawing because blit() restores whatever transform was set
            // before it, which may still be the view's.
            inImagePoints();
            QElapsedTimer clock;
            clock.start();
            drawDirect(a, false);
            m_directMs += clock.elapsed();
        }
    }

    // The first run of `annotations` after `from` that a ready layer holds.
    std::pair<qsizetype, const SceneLayers::Layer *> nextRun(const QList<Annotation> &annotations, qsizetype from) {
        // Starts one further on, since the caller has already found no layer at `from`. It has
        // also made sure that no highlighter follows, so the layer returned can be blitted.
        for (qsizetype i = from + 1; i < annotations.size(); ++i) {
            if (const SceneLayers::Layer *layer = m_caches.layers.longestRun(m_view, false, annotations, i, m_needed))
                return {i, layer};
        }
        return {annotations.size(), nullptr};
    }

    void drawDirect(const Annotation &a, bool kept) {
        // Skips annotations that do not reach the visible part, before the cost of drawing them.
        if (!CanvasGeometry::reachedBounds(a, m_context.imageSize).intersects(m_context.visible)) return;
        if (kept) {
            m_caches.annotations.draw(m_painter, a, m_context);
        } else {
            AnnotationPainter::draw(m_painter, a, m_context);
        }
    }

    void blit(const SceneLayers::Layer &layer) {
        m_painter.save();
        m_painter.setTransform(m_viewTransform);
        // Layer pixels map one to one onto device pixels, so smoothing could only blur them.
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF target(QPointF(m_needed.topLeft()) / m_ratio, QSizeF(m_needed.size()) / m_ratio);
        // The source is m_needed relative to the layer's own corner: at ratio 2, a needed left of
        // 100 is drawn at view x = 50, and in a layer starting at 60 it is read from column 40.
        // The layer has to cover m_needed.
        m_painter.drawImage(target, layer.image, QRectF(m_needed.translated(-layer.area.topLeft())));
        m_painter.restore();
    }

    void inImagePoints() {
        m_painter.setTransform(m_toImage);
        CanvasRenderer::matchImageFiltering(m_painter, m_scene.model->image(), m_scene.model->imageSize());
    }

    QPainter &m_painter;
    const CanvasScene &m_scene;
    CanvasCaches &m_caches;
    const AnnotationPainter::Context &m_context;
    const QTransform m_viewTransform;
    qint64 m_directMs = 0;  // spent drawing directly in this paint
    double m_ratio = 1;
    QRect m_needed;
    QRect m_wanted;
    SceneLayerContent m_view;
    QTransform m_toImage;
};

}  // namespace

// For A, B, C and the id of B, below is [A], index is 1 and above is [C]. Without an id, or when
// it is not found, the whole list goes into below and index keeps its default, which draw() tests
// before using it.
Split split(const QList<Annotation> &annotations, const std::optional<QUuid> &id) {
    Split s;
    if (id) {
        for (qsizetype i = 0; i < annotations.size(); ++i) {
            if (annotations[i].id != *id) continue;
            s.index = i;
            s.below = annotations.mid(0, i);
            s.above = annotations.mid(i + 1);
            return s;
        }
    }
    s.below = annotations;
    return s;
}

bool paint(QPainter &painter, const CanvasScene &scene, const QRectF &area, CanvasCaches &caches,
           const AnnotationPainter::Context &context) {
    LayeredPaint paint(painter, scene, caches, context);
    // False means that nothing has been painted, because prepare() only reads from the painter;
    // the caller then has to draw the area some other way.
    if (!paint.prepare(area)) return false;
    paint.run();
    return true;
}

}  // namespace LayeredCanvas
