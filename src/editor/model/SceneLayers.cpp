/*
 * Finished layers sit in m_ready and renders under way in m_jobs, both changed on the main thread
 * only. request() compares the wanted contents with both and calls start() for what neither has;
 * the queue then runs render(), which splits the area into bands for renderBand(), and a queued
 * call hands the image to finished(). Lookups stamp the layer they return from m_clock, and
 * finished() uses the stamps to choose which layer to give up.
 */
#include "editor/model/SceneLayers.h"

#include "editor/model/AnnotationPainter.h"
#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/ParallelFor.h"

#include <QPainter>

#include <algorithm>

// Leaves out the annotations and withImage, which longestRun() tests on its own terms. A new field
// that affects the view must be added here by hand, while the defaulted == picks it up by itself.
bool SceneLayerContent::sameView(const SceneLayerContent &o) const {
    return scale == o.scale && frame == o.frame && pixelRatio == o.pixelRatio && dpiX == o.dpiX && dpiY == o.dpiY &&
           imageKey == o.imageKey && patchesRevision == o.patchesRevision;
}

SceneLayers::SceneLayers() = default;

SceneLayers::~SceneLayers() {
    // A render under way stops at its next annotation; the queue waits for it.
    for (const auto &job : m_jobs) job->cancelled = true;
}

double SceneLayers::drawingCost(const Annotation &a) {
    // A stroke of 256 points costs 1 + 2 = 3, a text without points 1 + 8 = 9. With a limit of
    // 300, 33 such texts (297) are still drawn directly and 34 (306) go through layers.
    return 1 + double(a.points.size()) / 128 + (a.kind == AnnotationKind::text ? 8 : 0);
}

bool SceneLayers::worthLayers(const QList<Annotation> &annotations) {
    double cost = 0;
    for (const Annotation &a : annotations) {
        cost += drawingCost(a);
        if (cost > kLayeredCost) return true;
    }
    return false;
}

// The pointer leads into m_ready, so it holds only until finished() next adds or removes a layer.
const SceneLayers::Layer *SceneLayers::find(const SceneLayerContent &content, const QRect &needed) {
    for (Layer &layer : m_ready) {
        if (layer.area.contains(needed) && layer.content == content) {
            layer.used = ++m_clock;
            return &layer;
        }
    }
    return nullptr;
}

const SceneLayers::Layer *SceneLayers::longestRun(const SceneLayerContent &view, bool withImage,
                                                  const QList<Annotation> &annotations, qsizetype from,
                                                  const QRect &needed) {
    Layer *best = nullptr;
    for (Layer &layer : m_ready) {
        const QList<Annotation> &run = layer.content.annotations;
        if (layer.content.withImage != withImage || !layer.area.contains(needed) || !layer.content.sameView(view))
            continue;
        // Without the backdrop an empty run would be a blank layer. A run must also fit in what is
        // left: with 10 annotations and `from` 6, one of 5 is passed over.
        if ((!withImage && run.isEmpty()) || run.size() > annotations.size() - from) continue;
        // Checking the length first saves comparing annotations of a run that could not win; among
        // equal lengths the first found stays.
        if (best && best->content.annotations.size() >= run.size()) continue;
        if (std::equal(run.cbegin(), run.cend(), annotations.cbegin() + from)) best = &layer;
    }
    // Only the winner is stamped, so layers merely looked at do not seem recently used.
    if (best) best->used = ++m_clock;
    return best;
}

void SceneLayers::request(const QList<SceneLayerContent> &contents, const QRect &needed, const QRect &wanted,
                          const std::function<SceneLayerSources()> &sources) {
    std::optional<SceneLayerSources> read;
    std::vector<std::shared_ptr<Job>> kept;
    for (const SceneLayerContent &content : contents) {
        if (find(content, needed)) continue;
        const auto running = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const std::shared_ptr<Job> &job) {
            return job->area.contains(needed) && job->content == content;
        });
        if (running != m_jobs.end()) {
            kept.push_back(*running);
            continue;
        }
        // Read once at most and shared by the renders this call starts.
        if (!read) read = sources();
        start(content, wanted, *read);
        // start() has just appended its job, so back() is the one for this content.
        kept.push_back(m_jobs.back());
    }
    for (const auto &job : m_jobs) {
        if (std::find(kept.begin(), kept.end(), job) == kept.end()) job->cancelled = true;
    }
    m_jobs = std::move(kept);
}

void SceneLayers::start(const SceneLayerContent &content, const QRect &area, const SceneLayerSources &sources) {
    auto job = std::make_shared<Job>();
    job->content = content;
    job->area = area;
    m_jobs.push_back(job);
    QObject *context = m_context.get();  // lives until the queue has finished
    // The job and the sources are captured by value, so the render does not depend on the caller's
    // objects.
    m_queue.async([this, job, sources, context] {
        if (job->cancelled) return;
        QImage image = render(job->content, job->area, sources, &job->cancelled);
        if (job->cancelled || image.isNull()) return;
        QMetaObject::invokeMethod(
            context, [this, job, image = std::move(image)]() mutable { finished(job, std::move(image)); },
            Qt::QueuedConnection);
    });
}

void SceneLayers::finished(const std::shared_ptr<Job> &job, QImage image) {
    const auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
    // The job may have been cancelled or replaced by request() while this call waited in the event
    // loop.
    if (it == m_jobs.end() || job->cancelled) return;
    m_jobs.erase(it);
    if (m_ready.size() >= size_t(kKept)) {
        // Gives up the layer whose last use is oldest: with stamps 7, 3, 9 and 5 the second one
        // goes.
        m_ready.erase(std::min_element(m_ready.begin(), m_ready.end(),
                                       [](const Layer &a, const Layer &b) { return a.used < b.used; }));
    }
    m_ready.push_back(Layer{job->content, job->area, std::move(image), ++m_clock});
    ++m_renders;
    // Comes last, when the job is gone and the layer is in place, so the callback can already find
    // it.
    if (m_onReady) m_onReady();
}

QImage SceneLayers::render(const SceneLayerContent &content, const QRect &area, const SceneLayerSources &sources,
                           const std::atomic<bool> *cancelled) {
    // The pixel count is taken in 64 bits so that it cannot overflow, and the negated comparisons
    // also turn away a NaN scale or ratio.
    if (area.isEmpty() || qint64(area.width()) * area.height() > kMaxPixels || !(content.scale > 0) ||
        !(content.pixelRatio > 0)) {
        return QImage();
    }
    QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return out;
    // The canvas's DPI, so text comes out the size it has there.
    out.setDotsPerMeterX(qRound(content.dpiX / 0.0254));
    out.setDotsPerMeterY(qRound(content.dpiY / 0.0254));

    // Bands of rows drawn side by side, each through an image over its own
    // rows of `out`: every annotation is drawn only into the bands it meets.
    const int bands = std::clamp(area.height() / 64, 1, kMaxBands);
    // Atomic because bands on different threads set and read it; once it is set, no further band
    // is begun.
    std::atomic<bool> failed{false};
    parallelFor(bands, qint64(bands) << 18, [&](int first, int last) {
        for (int band = first; band < last && !failed; ++band) {
            // A band ends where the next begins, so no row is missed or drawn twice: a height of
            // 200 gives 3 bands, with edges at 0, 66, 133 and 200.
            const int top = int(qint64(area.height()) * band / bands);
            const int bottom = int(qint64(area.height()) * (band + 1) / bands);
            // Wraps the memory of `out` without copying, so the band is painted straight into the
            // layer. The wrapper does not take over the DPI, which is why it is set again.
            QImage rows(out.scanLine(top), out.width(), bottom - top, out.bytesPerLine(), out.format());
            rows.setDotsPerMeterX(out.dotsPerMeterX());
            rows.setDotsPerMeterY(out.dotsPerMeterY());
            if (!renderBand(rows, content, area.topLeft() + QPoint(0, top), sources, cancelled)) failed = true;
        }
    });
    if (failed) return QImage();
    return out;
}

bool SceneLayers::renderBand(QImage &rows, const SceneLayerContent &content, const QPoint &origin,
                             const SceneLayerSources &sources, const std::atomic<bool> *cancelled) {
    // A new QImage has undefined pixels, and whatever no annotation covers must stay transparent
    // in a layer without the backdrop.
    rows.fill(Qt::transparent);
    QPainter painter(&rows);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The last transform applies first: with ratio 2, scale 1.5, frame left 10 and origin 30,
    // image x 50 becomes (50 - 10) * 3 - 30 = 90.
    painter.translate(-origin);
    painter.scale(content.pixelRatio * content.scale, content.pixelRatio * content.scale);
    painter.translate(-content.frame.topLeft());
    // The image points these rows show.
    const QRectF visible = painter.transform().inverted().mapRect(QRectF(QPointF(0, 0), QSizeF(rows.size())));

    CanvasRenderer::matchImageFiltering(painter, sources.image, sources.imageSize);
    if (content.withImage) CanvasRenderer::paintBackdrop(painter, sources.image, sources.imageSize, visible);
    const AnnotationPainter::Context context{sources.imageSize, &sources.patches, false, visible, nullptr};
    for (const Annotation &a : content.annotations) {
        // Leaves the rows half drawn; render() then returns a null image instead of the layer.
        if (cancelled && *cancelled) return false;
        if (!CanvasGeometry::reachedBounds(a, sources.imageSize).intersects(visible)) continue;
        AnnotationPainter::draw(painter, a, context);
    }
    return true;
}
