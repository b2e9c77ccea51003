// Undo history with long pen strokes: 100 checkpoints, each adding one
// stroke. Measures the time of the checkpointed adds, of undoing and redoing
// them all, and the heap the history holds, against a history that deep-copies
// every snapshot (the peer, measured in the same run).

#include "support/AppLog.h"
#include "editor/model/EditorModel.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <malloc.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCheckpoints = 100;

size_t heapInUse() {
    malloc_trim(0);
    return mallinfo2().uordblks;
}

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

Annotation stroke(int index, int points) {
    Annotation a = Annotation::make(AnnotationKind::pen, {}, {}, ToolStyle{});
    a.points.reserve(points);
    for (int i = 0; i < points; ++i) {
        const double t = i * 0.01;
        a.points.append(QPointF(100 + index * 3 + 200 * std::sin(t), 100 + 150 * std::cos(t * 1.3)));
    }
    return a;
}

// The peer: snapshots as independent deep copies of plain vectors.
struct DeepAnnotation {
    std::vector<double> xy;
    double style[16];
};
using DeepSnapshot = std::vector<DeepAnnotation>;

struct Row {
    int points;
    double addMs, undoRedoMs, peerMs;
    double historyMiB, documentMiB, peerMiB;
};

Row run(int pointsPerStroke, QSettings &settings) {
    Row row{pointsPerStroke, 0, 0, 0, 0, 0, 0};
    const size_t base = heapInUse();
    std::vector<Annotation> strokes;
    for (int i = 0; i < kCheckpoints; ++i) strokes.push_back(stroke(i, pointsPerStroke));
    const size_t withStrokes = heapInUse();
    row.documentMiB = (withStrokes - base) / 1048576.0;

    {
        auto model = std::make_unique<EditorModel>(QImage(1600, 1000, QImage::Format_ARGB32_Premultiplied),
                                                   std::nullopt, ToolStyleStore(settings));
        const size_t empty = heapInUse();
        auto t0 = std::chrono::steady_clock::now();
        for (const Annotation &a : strokes) model->annotationList().add(a);
        row.addMs = ms(std::chrono::steady_clock::now() - t0);
        // The model shares the stroke paths with `strokes`: what it adds on
        // top is the history (and the document's own array).
        row.historyMiB = (heapInUse() - empty) / 1048576.0;

        t0 = std::chrono::steady_clock::now();
        while (model->history().canUndo()) model->history().undo();
        while (model->history().canRedo()) model->history().redo();
        row.undoRedoMs = ms(std::chrono::steady_clock::now() - t0);
    }

    {
        const size_t before = heapInUse();
        std::vector<DeepSnapshot> history;
        DeepSnapshot current;
        auto t0 = std::chrono::steady_clock::now();
        for (const Annotation &a : strokes) {
            history.push_back(current);  // checkpoint: deep copy
            if (history.size() > size_t(kCheckpoints)) history.erase(history.begin());
            DeepAnnotation d{};
            d.xy.reserve(a.points.size() * 2);
            for (const QPointF &p : a.points) {
                d.xy.push_back(p.x());
                d.xy.push_back(p.y());
            }
            current.push_back(std::move(d));
        }
        row.peerMs = ms(std::chrono::steady_clock::now() - t0);
        // History plus the current document, as deep copies.
        row.peerMiB = (heapInUse() - before) / 1048576.0;
    }
    return row;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    AppLog::installShared(std::make_unique<AppLog>(dir.filePath("Logs"), dir.filePath("log.conf")));
    QSettings settings(dir.filePath("Quibra.conf"), QSettings::IniFormat);

    std::printf("editor undo history: %d checkpoints, one pen stroke added at each\n", kCheckpoints);
    std::printf("%10s %10s %12s %12s %12s %12s %12s %9s %9s\n", "pts/stroke", "add ms", "undo+redo ms", "history MiB",
                "strokes MiB", "peer ms", "peer MiB", "time x", "memory x");
    run(100, settings);  // warm-up: fonts, log, allocator
    for (int points : {500, 2000, 8000}) {
        const Row r = run(points, settings);
        std::printf("%10d %10.1f %12.1f %12.2f %12.2f %12.1f %12.2f %9.2f %9.2f\n", r.points, r.addMs, r.undoRedoMs,
                    r.historyMiB, r.documentMiB, r.peerMs, r.peerMiB, r.addMs / std::max(r.peerMs, 1e-6),
                    (r.historyMiB + r.documentMiB) / std::max(r.peerMiB, 1e-6));
    }
    std::printf(
        "history MiB: heap the model adds over the strokes it holds (snapshots share stroke paths);\n"
        "peer: a history that deep-copies each snapshot; time x = add ms / peer ms,\n"
        "memory x = (history + strokes) / peer MiB\n");
    AppLog::shared().flush();
    return 0;
}
