// A repaint of the editor canvas as the user's window does it: a real window
// on the X server (run it inside scripts/test-session, or on any display), the
// canvas in a scroll area placed off the window's origin, a 1920×1080 capture
// with 60 annotations of every kind (a sixth of them with a shadow), at zooms
// 0.5, 1 and 2. For each zoom: the time of one whole repaint of the visible
// canvas once the caches are warm, and of a repaint after the selection
// changed (median of 60 each). The device pixel ratio is the display's
// (QT_SCALE_FACTOR=2 for 2).
//
// Prints one line per zoom, "repaint <zoom> <ms> <ms>", so that two builds
// can be run one after the other, several rounds, and compared as a ratio
// (bench/editor/compare-repaint.sh does that).

#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QImage capture() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(228, 234, 244));
    QPainter p(&image);
    p.fillRect(0, 0, 1920, 40, QColor(40, 44, 52));
    p.setPen(QColor(30, 30, 30));
    for (int y = 80; y < 1080; y += 22) p.drawText(QPointF(24, y), QStringLiteral("Invoice 2024-117  total 1,280.00"));
    return image;
}

QList<Annotation> annotations() {
    QRandomGenerator rng(11);
    const AnnotationKind kinds[] = {AnnotationKind::arrow,   AnnotationKind::line,    AnnotationKind::rectangle,
                                    AnnotationKind::ellipse, AnnotationKind::pen,     AnnotationKind::highlighter,
                                    AnnotationKind::text,    AnnotationKind::counter, AnnotationKind::blur,
                                    AnnotationKind::pixelate};
    QList<Annotation> list;
    for (int i = 0; i < 60; ++i) {
        const QPointF p(40 + rng.bounded(1600.0), 60 + rng.bounded(860.0));
        Annotation a = Annotation::make(kinds[i % 10], p, p + QPointF(80 + rng.bounded(180.0), 40 + rng.bounded(100.0)),
                                        ToolStyle{});
        if (AnnotationKinds::isFreehand(a.kind)) {
            for (int k = 0; k < 120; ++k) a.points << p + QPointF(k * 1.6, 22 * std::sin(k * 0.15));
        }
        if (a.kind == AnnotationKind::text) a.text = QStringLiteral("Note %1").arg(i);
        if (i % 6 == 2) a.style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 4, 6, 10};
        a.number = i;
        list << a;
    }
    Annotation spotlight = Annotation::make(AnnotationKind::spotlight, {600, 300}, {1100, 600}, ToolStyle{});
    spotlight.style.opacity = 0.4;
    list.prepend(spotlight);
    return list;
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppLog::installShared(std::make_unique<AppLog>(dir.filePath("Logs"), dir.filePath("log.conf")));
    QSettings settings(dir.filePath("Quibra.conf"), QSettings::IniFormat);

    EditorModel model(capture(), std::nullopt, ToolStyleStore(settings));
    for (const Annotation &a : annotations()) model.annotationList().add(a);
    model.setTool(EditorTool::select);
    model.annotationList().setSelectedID(std::nullopt);
    model.prepareRedactionsForExport();

    QWidget window;
    auto *layout = new QGridLayout(&window);
    layout->setContentsMargins(119, 137, 20, 20);
    auto *scroll = new QScrollArea;
    auto *canvas = new EditorCanvas(model);
    scroll->setWidget(canvas);
    scroll->setAlignment(Qt::AlignCenter);
    layout->addWidget(scroll);
    window.resize(1300, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    std::printf("# canvas repaint, 1920x1080 capture, %lld annotations, dpr %.2f, window 1300x900\n",
                static_cast<long long>(model.annotations().size()), window.devicePixelRatioF());
    std::printf("# zoom  steady-ms  after-selection-ms\n");
    const QUuid someone = model.annotations()[5].id;
    for (const double zoom : {0.5, 1.0, 2.0}) {
        model.setZoom(zoom);
        canvas->adjustSize();
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) canvas->repaint();  // the caches fill
        std::vector<double> steady, selection;
        for (int i = 0; i < 60; ++i) {
            auto t0 = Clock::now();
            canvas->repaint();
            steady.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            model.annotationList().setSelectedID(i % 2 ? std::nullopt : std::optional<QUuid>(someone));
            t0 = Clock::now();
            canvas->repaint();
            selection.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("repaint %.1f %.3f %.3f\n", zoom, median(steady), median(selection));
    }
    AppLog::shared().flush();
    return 0;
}
