// Redaction patches and canvas rendering:
//  1. patch rendering (blur and pixelate) for areas of 800×300 and 1920×1080
//     points and a whole 5120×2880-pixel image, strengths 2, 14 and 64, at 1x
//     and 2x; the whole-image blur beside ffmpeg's gblur with the same sigma
//     on the same image (ffmpeg's time includes decoding and encoding PNG);
//  2. the export of a 5K image with 200 annotations and 5 blurs;
//  3. a repaint of a 1080p viewport with 50, 200 and 500 annotations;
//  4. a 1000-point crop of a 2000×60000 image against the same crop of a
//     2000×6000 image (the time should not depend on the height).
// Goals on this machine: whole-5K blur under 250 ms, the export under
// 400 ms, the repaint under 16 ms at 200 annotations, tall-image frame time
// independent of the height.

#include "support/AppLog.h"
#include "editor/model/CanvasGeometry.h"
#include "editor/model/CanvasRenderer.h"
#include "editor/model/EditorExport.h"
#include "editor/model/EditorModel.h"
#include "editor/model/RedactionPatch.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Runs the work and returns the middle of its sorted wall times in milliseconds. With an even
// count this is the upper of the two middle values: 30 runs give the 16th smallest. The count must
// be at least 1, since an element of the list is read.
double ms(const std::function<void()> &work, int runs = 1) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];  // the median
}

// Something like a screen: text lines, blocks and noise, so filters do real work.
QImage screenLike(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    // The fixed seed gives the same pixels for the same size, so runs can be compared.
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int base = ((y / 24) % 2) ? 235 : 220;
            // Bands of 24 rows alternate between 220 and 235, and where the pattern term is 0 mod
            // 5 the noise takes off 0 to 39. The lowest value is 220 - 39 = 181, so even v - 10
            // stays within a colour byte.
            const int v = base - int(rng.bounded(40)) * ((x / 7 + y / 3) % 5 == 0);
            line[x] = qRgb(v, v - 5, v - 10);
        }
    }
    return image;
}

// Builds a repeatable list of count mixed annotations followed by the blurs, so it holds count +
// blurs entries. Start points keep 300 points from the right edge and 200 from the bottom, enough
// for the largest box of 239 by 159 and for a blur of 300 by 120. The size must therefore exceed
// 300 by 200.
QList<Annotation> annotations(int count, QSizeF size, int blurs) {
    QRandomGenerator rng(11);
    auto point = [&] { return QPointF(rng.bounded(size.width() - 300), rng.bounded(size.height() - 200)); };
    QList<Annotation> list;
    for (int i = 0; i < count; ++i) {
        const QPointF p = point();
        // The table has no redaction kind, so the blurs argument alone decides how many patches a
        // model needs. Its length must match the modulus below.
        const AnnotationKind kinds[] = {AnnotationKind::arrow, AnnotationKind::rectangle,   AnnotationKind::pen,
                                        AnnotationKind::text,  AnnotationKind::counter,     AnnotationKind::ellipse,
                                        AnnotationKind::line,  AnnotationKind::highlighter, AnnotationKind::rectangle,
                                        AnnotationKind::arrow};
        Annotation a =
            Annotation::make(kinds[i % 10], p, p + QPointF(80 + rng.bounded(160), 40 + rng.bounded(120)), ToolStyle{});
        // Freehand kinds get a wave of 120 points, 2 apart, thus 238 wide and swinging 30 above
        // and below the start.
        if (AnnotationKinds::isFreehand(a.kind)) {
            for (int k = 0; k < 120; ++k) a.points << p + QPointF(k * 2, 30 * std::sin(k * 0.2));
        }
        if (a.kind == AnnotationKind::text) a.text = QStringLiteral("Note %1: check this").arg(i);
        if (a.kind == AnnotationKind::counter) a.number = i;
        // Indexes 0, 25, 50 and so on get a shadow, which makes 8 of 200. Modulo 10 these are 0 or
        // 5, so the shadows fall on arrows and ellipses.
        if (i % 25 == 0) a.style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.4, 2, 3, 6};
        list << a;
    }
    for (int i = 0; i < blurs; ++i) {
        const QPointF p = point();
        list << Annotation::make(AnnotationKind::blur, p, p + QPointF(300, 120), ToolStyle{});
    }
    return list;
}

// Adds the list in order, so an index into the list is also the index in the model, then clears
// the selection so that callers start with none.
std::unique_ptr<EditorModel> modelWith(QImage image, const QList<Annotation> &list, QSettings &settings) {
    auto m = std::make_unique<EditorModel>(std::move(image), std::nullopt, ToolStyleStore(settings));
    for (const Annotation &a : list) m->annotationList().add(a);
    m->annotationList().setSelectedID(std::nullopt);
    return m;
}

void patches() {
    std::printf("\n1. patch rendering (ms, median of 3), source 5120x2880 px\n");
    std::printf("%-22s %6s %6s %10s %10s\n", "area (points)", "scale", "str.", "blur", "pixelate");
    const QImage base = screenLike(5120, 2880);
    for (double scale : {1.0, 2.0}) {
        QImage source = base;
        // The ratio is set on a separate QImage, because base must stay at 1x for the ffmpeg
        // comparison below. At 2x the size becomes 2560x1440 points, so the 800x300 area covers
        // 1600x600 pixels, four times the work at 1x.
        source.setDevicePixelRatio(scale);
        const QSizeF size = source.deviceIndependentSize();
        const QList<QPair<QString, QRectF>> areas = {
            {QStringLiteral("800x300"), QRectF(200, 200, 800, 300)},
            {QStringLiteral("1920x1080"), QRectF(100, 100, 1920, 1080)},
            {QStringLiteral("whole image"), QRectF(QPointF(0, 0), size)},
        };
        for (const auto &[name, rect] : areas) {
            for (double strength : {2.0, 14.0, 64.0}) {
                const double blur = ms(
                    [&] { RedactionPatches::make(source, size, AnnotationKind::blur, rect, strength, RedactionKey{}); },
                    3);
                const double pixelate = ms(
                    [&] {
                        RedactionPatches::make(source, size, AnnotationKind::pixelate, rect, strength, RedactionKey{});
                    },
                    3);
                std::printf("%-22s %6.0f %6.0f %10.1f %10.1f\n", qPrintable(name), scale, strength, blur, pixelate);
            }
        }
    }

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // Without ffmpeg only the comparison is dropped; the table above is already printed and the
    // other sections still run.
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg not found: no comparison\n");
        return;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png")), out = dir.filePath(QStringLiteral("out.png"));
    // The input is written once, outside the timed work.
    base.save(in);
    std::printf("\nwhole 5120x2880 blur against ffmpeg gblur, same sigma (ffmpeg includes PNG decode + encode)\n");
    std::printf("%6s %10s %12s %12s %10s\n", "sigma", "ours ms", "ffmpeg ms", "ours/ffmpeg", "goal 250");
    for (double sigma : {14.0, 64.0}) {
        // With base at 1x, points equal pixels, so the strength given here and ffmpeg's sigma are
        // in the same unit.
        const double ours = ms(
            [&] {
                RedactionPatches::make(base, QSizeF(5120, 2880), AnnotationKind::blur, QRectF(0, 0, 5120, 2880), sigma,
                                       RedactionKey{});
            },
            3);
        const double theirs = ms(
            [&] {
                // The call blocks until the process ends, so its start-up is in the time too. The
                // -y option matters from the second run on, when out.png already exists and has to
                // be overwritten.
                QProcess::execute(ffmpeg, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                           QStringLiteral("-i"), in, QStringLiteral("-vf"),
                                           QStringLiteral("gblur=sigma=%1").arg(sigma), out});
            },
            3);
        std::printf("%6.0f %10.1f %12.1f %12.2f %10s\n", sigma, ours, theirs, ours / theirs,
                    ours < 250 ? "met" : "MISSED");
    }
}

void exportOf5K(QSettings &settings) {
    std::printf("\n2. export of 5120x2880 with 200 annotations and 5 blurs\n");
    auto m = modelWith(screenLike(5120, 2880), annotations(200, QSizeF(5120, 2880), 5), settings);
    // This has to be the first export of a fresh model, as a single run: a repeat would find the
    // patches ready. The goal is judged on this slower figure.
    const double first = ms([&] { EditorExport::renderImage(*m); });  // renders the 5 patches too
    const double again = ms([&] { EditorExport::renderImage(*m); }, 3);
    std::printf("with patch rendering %.1f ms, patches ready %.1f ms (goal 400: %s)\n", first, again,
                first < 400 ? "met" : "MISSED");
}

// For each count a new model and new caches are measured in a fixed order: uncached, cold, warm,
// drag. Each of the last two relies on the caches left by the step before it. The lists have no
// blurs, so patch rendering plays no part.
void repaint(QSettings &settings) {
    std::printf(
        "\n3. repaint of a 1920x1080 viewport (ms; warm: median of 15 with caches filled;\n"
        "   drag: one annotation moved 4 points, model update and repaint of the area it left and entered)\n");
    std::printf("%12s %10s %10s %10s %10s %10s\n", "annotations", "uncached", "cold", "warm", "drag", "goal 16");
    for (int count : {50, 200, 500}) {
        auto m = modelWith(screenLike(1920, 1080), annotations(count, QSizeF(1920, 1080), 0), settings);
        m->prepareRedactionsForExport();
        QImage viewport(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = m->imageRect();
        const double uncached = ms(
            [&] {
                QPainter p(&viewport);
                CanvasRenderer::paint(p, scene);
            },
            3);
        CanvasCaches caches;
        // A dirty area is both set as the clip and passed to the renderer; with no value the whole
        // frame is painted.
        auto paint = [&](std::optional<QRectF> dirty) {
            QPainter p(&viewport);
            if (dirty) p.setClipRect(*dirty);
            CanvasRenderer::paint(p, scene, dirty, &caches);
        };
        const double cold = ms([&] { paint(std::nullopt); });
        const double warm = ms([&] { paint(std::nullopt); }, 15);
        // The indexes picked are 25, 100 and 250, multiples of 25, so the annotation dragged is
        // one with a shadow. The selection must be set before the drag, which dereferences it.
        m->annotationList().setSelectedID(m->annotations()[count / 2].id);
        const double drag = ms(
            [&] {
                // The bounds are taken on both sides of the move, since the repaint must clear the
                // old place as well as draw the new one. Moves add up: 30 runs shift the
                // annotation by 120 points.
                const QRectF before = CanvasGeometry::reachedBounds(*m->selected(), m->imageSize());
                m->annotationList().updateSelected([](Annotation &a) { a.translate(4, 0); });
                const QRectF after = CanvasGeometry::reachedBounds(*m->selected(), m->imageSize());
                paint(before.united(after).adjusted(-12, -12, 12, 12));  // with the selection chrome
            },
            30);
        // The verdict is given for 200 annotations only, and on the warm repaint rather than the
        // drag.
        std::printf("%12d %10.2f %10.2f %10.2f %10.2f %10s\n", count, uncached, cold, warm, drag,
                    count != 200 ? "" : (warm < 16 ? "met" : "MISSED"));
    }
}

// Crops the same 2000x1000 points from a short and a tall image and compares the view times, which
// should give a ratio near 1.
void tall(QSettings &settings) {
    std::printf("\n4. a 1000-point crop of a tall image (ms, median of 9)\n");
    std::printf("%14s %10s %10s\n", "image", "view", "export");
    double base = 0;
    for (int height : {6000, 60000}) {
        QImage image(2000, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(230, 235, 240));
        // The annotations are placed in the top 1000 points, while the crop starts at 3000 or
        // 30000. They lie outside it, so both heights draw plain image and carry the same 20
        // annotations out of view.
        auto m = modelWith(image, annotations(20, QSizeF(2000, 1000), 0), settings);
        m->setTool(EditorTool::crop);
        // The pending crop has to be applied before cropRect is read for the frame below, where it
        // is dereferenced.
        m->crop().setPendingCrop(QRectF(0, height / 2, 2000, 1000));
        m->applyCrop();
        QImage viewport(2000, 1000, QImage::Format_ARGB32_Premultiplied);
        CanvasScene scene;
        scene.model = m.get();
        scene.frame = *m->crop().cropRect();
        CanvasCaches caches;
        // The caches start empty and the first run fills them; the median of 9 keeps that slower
        // run out of the figure.
        const double view = ms(
            [&] {
                QPainter p(&viewport);
                CanvasRenderer::paint(p, scene, std::nullopt, &caches);
            },
            9);
        const double exported = ms([&] { EditorExport::renderImage(*m); }, 9);
        // The short image must come first in the loop, as the tall one divides by its time: 3 ms
        // against 2 ms would print x1.50.
        if (height == 6000) base = view;
        std::printf("%7dx%-6d %10.2f %10.2f%s\n", 2000, height, view, exported,
                    height == 60000
                        ? qPrintable(QStringLiteral("   view time x%1 of the short image").arg(view / base, 0, 'f', 2))
                        : "");
    }
}

}  // namespace

int main(int argc, char **argv) {
    // A platform chosen in the environment is kept. The default has to be set before the
    // application object is built, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    // Log and settings live in the temporary folder, away from the user's own. The folder is
    // declared before the settings, so it is removed after they are destroyed.
    AppLog::installShared(std::make_unique<AppLog>(dir.filePath("Logs"), dir.filePath("log.conf")));
    QSettings settings(dir.filePath("Quibra.conf"), QSettings::IniFormat);
    std::printf("editor rendering, %u hardware threads\n", std::thread::hardware_concurrency());
    patches();
    exportOf5K(settings);
    repaint(settings);
    tall(settings);
    // Pending log lines are written out while the folder still exists.
    AppLog::shared().flush();
    return 0;
}
