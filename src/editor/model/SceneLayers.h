#pragma once

#include "editor/model/Annotation.h"
#include "editor/model/RedactionStore.h"

#include "support/SerialQueue.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What one kept layer of the canvas shows: `annotations` drawn in order, over
// the capture (`withImage`) or over nothing, for one view of the document.
struct SceneLayerContent {
    QList<Annotation> annotations;
    bool withImage = false;
    double scale = 1;  // view points per image point
    QRectF frame;      // the image points the canvas shows
    double pixelRatio = 1;
    int dpiX = 72;
    int dpiY = 72;
    qint64 imageKey = 0;          // the capture's QImage::cacheKey()
    quint64 patchesRevision = 0;  // the redaction patches it draws

    // Everything but the annotations and the backdrop is the same.
    bool sameView(const SceneLayerContent &other) const;
    friend bool operator==(const SceneLayerContent &, const SceneLayerContent &) = default;
};

// What a layer is drawn from besides its content: the capture and the
// redaction patches.
struct SceneLayerSources {
    QImage image;
    QSizeF imageSize;
    RedactionStore::Patches patches;
};

// Layers of a large document's canvas: its annotations drawn together, off
// the main thread, into one image per layer and view. The canvas keeps the
// capture with every annotation below the one being edited in one layer and
// the annotations above it in another; a paint copies them and draws only the
// edited annotation itself (see LayeredCanvas). Layers are rendered again,
// in the background, when what they show changes; the last few ready ones
// are kept meanwhile, so the canvas can show them until the new ones arrive.
//
// Layers are in device pixels of the canvas (its top-left corner at pixel
// 0, 0) and cover the part of it in view with a margin, at most kMaxPixels.
// Used on the main thread only; renders run on a serial queue of the layers'
// own, each cancelled as soon as it is no longer wanted (checked between
// annotations), and the destructor waits for the one running.
class SceneLayers {
public:
    struct Layer {
        SceneLayerContent content;
        QRect area;
        QImage image;
        quint64 used = 0;
    };

    static constexpr qint64 kMaxPixels = qint64(3072) * 3072;
    static constexpr int kKept = 4;
    // A layer is drawn in up to this many bands of rows at once.
    static constexpr int kMaxBands = 8;
    // Above this estimated drawing cost a document is painted through layers;
    // below it directly (with the per-annotation images of the canvas).
    static constexpr double kLayeredCost = 300;
    static constexpr const char *kQueueLabel = "com.dervan.quibra.editor.layers";

    SceneLayers();
    ~SceneLayers();
    SceneLayers(const SceneLayers &) = delete;
    SceneLayers &operator=(const SceneLayers &) = delete;

    // What drawing an annotation directly costs, about: one unit per shape,
    // more for long strokes and texts.
    static double drawingCost(const Annotation &annotation);
    // Whether drawing `annotations` directly costs enough to keep layers.
    static bool worthLayers(const QList<Annotation> &annotations);

    // The ready layer with exactly `content` over `needed`, if any.
    const Layer *find(const SceneLayerContent &content, const QRect &needed);
    // The ready layer of the same view as `view` over `needed`, with the
    // backdrop when `withImage` (else without it, and with at least one
    // annotation), whose annotations are the longest run of `annotations`
    // starting at `from`.
    const Layer *longestRun(const SceneLayerContent &view, bool withImage, const QList<Annotation> &annotations,
                            qsizetype from, const QRect &needed);

    // Renders these layers over `wanted` unless they are ready or under way
    // over `needed` (which `wanted` holds); every other render under way is
    // cancelled. `sources` is called only when a render starts.
    void request(const QList<SceneLayerContent> &contents, const QRect &needed, const QRect &wanted,
                 const std::function<SceneLayerSources()> &sources);

    bool pending() const { return !m_jobs.empty(); }
    // Called on the main thread whenever a layer becomes ready.
    void setOnReady(std::function<void()> onReady) { m_onReady = std::move(onReady); }
    // The redaction patches changed: layers that drew them are stale.
    void patchesChanged() { ++m_patchesRevision; }
    quint64 patchesRevision() const { return m_patchesRevision; }
    // How many layers were rendered so far.
    int renders() const { return m_renders; }

    // The annotation the canvas's layers are split at (drawn between them),
    // or none: the layout the canvas shows until layers for another are ready.
    const std::optional<QUuid> &split() const { return m_split; }
    void setSplit(std::optional<QUuid> split) { m_split = split; }

    // Draws `content` over `area` (device pixels of the canvas). Null when
    // cancelled, too large or out of memory.
    static QImage render(const SceneLayerContent &content, const QRect &area, const SceneLayerSources &sources,
                         const std::atomic<bool> *cancelled = nullptr);

private:
    struct Job {
        SceneLayerContent content;
        QRect area;
        std::atomic<bool> cancelled{false};
    };

    void start(const SceneLayerContent &content, const QRect &area, const SceneLayerSources &sources);
    // Draws the rows of a layer whose top-left pixel is `origin`; false
    // when cancelled.
    static bool renderBand(QImage &rows, const SceneLayerContent &content, const QPoint &origin,
                           const SceneLayerSources &sources, const std::atomic<bool> *cancelled);
    void finished(const std::shared_ptr<Job> &job, QImage image);

    std::vector<Layer> m_ready;
    std::vector<std::shared_ptr<Job>> m_jobs;
    std::optional<QUuid> m_split;
    quint64 m_clock = 0;
    quint64 m_patchesRevision = 0;
    int m_renders = 0;
    std::function<void()> m_onReady;
    // Results come back through this object (the main thread); one queued
    // for layers that are gone is dropped with it.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    // Last, so it is destroyed (and waits for its renders) first.
    SerialQueue m_queue{QString::fromLatin1(kQueueLabel)};
};
