// The interactive canvas, through the real widget on the offscreen platform:
//  1. dragging one annotation among 200 and 500 on a 1920x1080 image: time
//     per mouse move including the model update and the repaint of the area
//     that changed (goal under 16 ms at 200);
//  2. hit testing over 500 annotations that are long pen strokes (goal under
//     1 ms per call);
//  3. a pen stroke being drawn up to 5,000 points: time per added point,
//     including its repaint.
// No other tool has this canvas to compare with: absolute figures.

#include "support/AppLog.h"
#include "editor/model/CanvasHitTesting.h"
#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes the vector by value, so the sort leaves the caller's order alone. The list must not be
// empty. An even count gives the upper of the two middle values: of 60 times, index 30, the 31st
// smallest.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QImage screen() {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(228, 234, 244));
    return image;
}

// The fixed seed repeats the same scene on each run, so figures from two builds can be compared.
// Kinds go round in turn by index. Start points stay below (1600, 900) and sizes below 260 x 150,
// so the corners stay below (1860, 1050), inside the 1920x1080 image.
QList<Annotation> mixed(int count) {
    QRandomGenerator rng(5);
    QList<Annotation> list;
    const AnnotationKind kinds[] = {AnnotationKind::arrow, AnnotationKind::rectangle,  AnnotationKind::pen,
                                    AnnotationKind::text,  AnnotationKind::counter,    AnnotationKind::ellipse,
                                    AnnotationKind::line,  AnnotationKind::highlighter};
    for (int i = 0; i < count; ++i) {
        const QPointF p(rng.bounded(1600.0), rng.bounded(900.0));
        Annotation a = Annotation::make(kinds[i % 8], p, p + QPointF(60 + rng.bounded(200.0), 30 + rng.bounded(120.0)),
                                        ToolStyle{});
        // Freehand kinds get a path of 150 points, a sine wave 223.5 px long, so that painting
        // them costs something like a real stroke.
        if (AnnotationKinds::isFreehand(a.kind)) {
            for (int k = 0; k < 150; ++k) a.points << p + QPointF(k * 1.5, 25 * std::sin(k * 0.15));
        }
        if (a.kind == AnnotationKind::text) a.text = QStringLiteral("Note %1").arg(i);
        a.number = i;
        list << a;
    }
    return list;
}

std::unique_ptr<EditorModel> modelWith(const QList<Annotation> &list, QSettings &settings) {
    auto m = std::make_unique<EditorModel>(screen(), std::nullopt, ToolStyleStore(settings));
    for (const Annotation &a : list) m->annotationList().add(a);
    // Clears the selection and picks the select tool after the adds, so each section starts from
    // the same state and a press can grab an annotation.
    m->annotationList().setSelectedID(std::nullopt);
    m->setTool(EditorTool::select);
    return m;
}

void dragging(QSettings &settings) {
    std::printf("\n1. dragging one annotation, per mouse move (ms; median and worst of 60 moves)\n");
    std::printf("%12s %10s %10s %10s\n", "annotations", "median", "worst", "goal 16");
    for (int count : {200, 500}) {
        // The dragged rectangle comes on top of these, so the model holds 201 or 501 annotations.
        QList<Annotation> list = mixed(count);
        // The one to drag, on top, in the middle.
        list << Annotation::make(AnnotationKind::rectangle, {900, 500}, {1000, 580}, ToolStyle{});
        auto m = modelWith(list, settings);
        // Declared after the model it refers to, so it is destroyed first.
        EditorCanvas canvas(*m);
        canvas.show();
        // Gives up the whole section, the larger count included, with no row printed.
        if (!QTest::qWaitForWindowExposed(&canvas)) return;
        for (int i = 0; i < 2; ++i) {  // a first paint and a second: the caches fill
            canvas.repaint();
            QCoreApplication::processEvents();
        }
        // The centre of the added rectangle, which spans (900, 500) to (1000, 580). The press
        // itself is not timed.
        QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(950, 540));
        std::vector<double> times;
        for (int i = 1; i <= 60; ++i) {
            // The span takes in event processing because Qt's update() only queues a paint;
            // without it a move would be timed with no repaint. Each move goes 3 px right and 1 px
            // down, and the 60th ends at (1130, 600), where the button is released.
            const auto t0 = Clock::now();
            QTest::mouseMove(&canvas, QPoint(950 + 3 * i, 540 + i));
            QCoreApplication::processEvents();  // the repaint of what changed
            times.push_back(msSince(t0));
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(1130, 600));
        const double worst = *std::max_element(times.begin(), times.end());
        // The verdict rests on the median, not the worst move, and is given at 200 annotations
        // only.
        std::printf("%12d %10.2f %10.2f %10s\n", count, median(times), worst,
                    count == 200 ? (median(times) < 16 ? "met" : "MISSED") : "");
    }
}

void hitTesting() {
    std::printf("\n2. hit testing 500 pen strokes of 2,000 points each (per call, 2,000 calls)\n");
    QRandomGenerator rng(9);
    QList<Annotation> strokes;
    for (int i = 0; i < 500; ++i) {
        Annotation a = Annotation::make(AnnotationKind::pen, {}, {}, ToolStyle{});
        const QPointF origin(rng.bounded(1800.0), rng.bounded(1000.0));
        for (int k = 0; k < 2000; ++k) {
            // Each stroke loops within 60 px either side of its origin while drifting about 40 px
            // down; the index as phase gives the strokes different shapes.
            a.points << origin + QPointF(60 * std::sin(k * 0.013 + i), 40 * std::cos(k * 0.007 + i) + k * 0.02);
        }
        strokes << a;
    }
    std::vector<QPointF> points;
    // Made before the clock starts, so generating them is not timed.
    for (int i = 0; i < 2000; ++i) points.emplace_back(rng.bounded(1920.0), rng.bounded(1080.0));
    int hits = 0;
    const auto t0 = Clock::now();
    // Counting the hits uses every result, so the calls can't be optimised away, and shows how
    // many points found a stroke.
    for (const QPointF &p : points) hits += CanvasHitTesting::hitTest(strokes, p).has_value();
    // A mean, not a median: 500 ms in total would print as 0.250 ms, and a single slow call would
    // not show.
    const double per = msSince(t0) / points.size();
    std::printf("%.3f ms per call (%d of 2000 hit; goal 1 ms: %s)\n", per, hits, per < 1 ? "met" : "MISSED");
}

void penDraft(QSettings &settings) {
    std::printf("\n3. drawing a pen stroke up to 5,000 points: per added point with its repaint (ms, median of 100)\n");
    auto m = modelWith(mixed(200), settings);
    // Replaces the select tool set by modelWith, so that the drag draws over the 200 annotations.
    m->setTool(EditorTool::pen);
    EditorCanvas canvas(*m);
    canvas.show();
    if (!QTest::qWaitForWindowExposed(&canvas)) return;
    for (int i = 0; i < 2; ++i) {
        canvas.repaint();
        QCoreApplication::processEvents();
    }
    // Sweeps right 7 px a point, from x 200 to 1698 at k = 214, then wraps to 205 at k = 215.
    // Integer division lowers each later sweep by 2 px.
    auto at = [](int k) { return QPoint(200 + (k * 7) % 1500, 200 + int(300 * std::sin(k * 0.01)) + (k / 214) * 2); };
    QTest::mousePress(&canvas, Qt::LeftButton, {}, at(0));
    std::vector<double> window;
    std::printf("%10s %10s\n", "points", "ms/point");
    for (int k = 1; k <= 5000; ++k) {
        const auto t0 = Clock::now();
        QTest::mouseMove(&canvas, at(k));
        QCoreApplication::processEvents();
        window.push_back(msSince(t0));
        // Older times are dropped as the stroke grows, so each row tells the cost near that
        // length, not the average since the first point.
        if (k % 1000 == 0) {
            std::printf("%10d %10.3f\n", k, median(window));
            window.clear();
        } else if (window.size() > 100) {
            window.erase(window.begin());
        }
    }
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at(5000));
}

}  // namespace

int main(int argc, char **argv) {
    // Has to come before QApplication, which picks its platform when constructed. A value already
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Declared before the settings, so the directory outlives them and is removed after they are
    // written out. Log and settings live here, apart from the user's own.
    QTemporaryDir dir;
    AppLog::installShared(std::make_unique<AppLog>(dir.filePath("Logs"), dir.filePath("log.conf")));
    QSettings settings(dir.filePath("Quibra.conf"), QSettings::IniFormat);
    std::printf("editor canvas interactions, offscreen widget, 1920x1080 image at zoom 1\n");
    dragging(settings);
    hitTesting();
    penDraft(settings);
    // Flushes while the temporary directory still exists. The exit code is 0 even when a goal is
    // missed.
    AppLog::shared().flush();
    return 0;
}
