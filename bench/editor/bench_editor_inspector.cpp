// The style bar and the properties inspector, through the real widgets of
// the editor window on the offscreen platform, over 200 annotations:
//  1. a slider drag on a selected text (its size) and on a selected blur
//     (its strength): the time of one step, from the pointer's move to the
//     repainted window, including the model write, the style memory save,
//     the text re-fit and the refresh of both panels (goal under 16 ms);
//  2. the blur patch renders started during a two-second drag with a few
//     pauses (goal: about one per pause, not one per step);
//  3. the inspector rebuilt on a change of selection between kinds (goal
//     under 5 ms), and the same with its layout and paint.
// No other tool has this inspector: absolute figures.

#include "editor/inspector/EditorInspectorParts.h"
#include "editor/inspector/PropertiesPanel.h"
#include "editor/inspector/StyleBar.h"
#include "editor/inspector/StylePart.h"
#include "editor/inspector/StyleSlider.h"
#include "editor/model/EditorModel.h"
#include "editor/model/RedactionPatch.h"
#include "editor/window/EditorView.h"
#include "editor/window/StyleBarSlot.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

QImage capture() {
    QImage image(2880, 1800, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(QColor(246, 247, 250));
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    for (int y = 20; y < 1800; y += 24) p.drawLine(QPointF(20, y), QPointF(2860, y));
    return image;
}

// 200 annotations of every kind spread over the image; returns the ids of
// one text and one blur near the middle.
std::pair<QUuid, QUuid> populate(EditorModel &m) {
    const AnnotationKind kinds[] = {AnnotationKind::arrow,   AnnotationKind::rectangle, AnnotationKind::text,
                                    AnnotationKind::ellipse, AnnotationKind::pen,       AnnotationKind::counter,
                                    AnnotationKind::line,    AnnotationKind::blur};
    QUuid text, blur;
    for (int i = 0; i < 200; ++i) {
        const AnnotationKind k = kinds[i % 8];
        const QPointF at(40 + (i % 20) * 68, 40 + (i / 20) * 82);
        ToolStyle style;
        Annotation a = Annotation::make(k, at, at + QPointF(60, 50), style);
        if (k == AnnotationKind::text) a.text = QStringLiteral("Note %1").arg(i);
        if (k == AnnotationKind::pen) a.points = {at, at + QPointF(20, 30), at + QPointF(60, 50)};
        m.annotationList().add(a);
        if (i == 98) text = m.annotations().last().id;
        if (i == 103) blur = m.annotations().last().id;
    }
    return {text, blur};
}

StyleSlider *barSlider(EditorView &view, StyleRules::BarSection section) {
    auto *bar = qobject_cast<StyleBar *>(view.styleBarSlot()->content());
    StylePart *part = bar ? bar->part(section) : nullptr;
    return part ? part->findChild<StyleSlider *>() : nullptr;
}

void move(StyleSlider *s, int position) {
    const QPointF at(s->xForPosition(position), s->height() / 2.0);
    QMouseEvent e(QEvent::MouseMove, at, s->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &e);
}

// The part of the last step before the repaint: the model write, the style
// memory, the re-fit and the refresh of the bar and the inspector.
double g_beforePaint = 0;

// One drag step: the move, then the window's repaint.
double step(StyleSlider *s, int position) {
    const auto t0 = Clock::now();
    move(s, position);
    g_beforePaint = msSince(t0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return msSince(t0);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppLog::installShared(std::make_unique<AppLog>(dir.filePath("Logs"), dir.filePath("log.conf")));
    QSettings settings(dir.filePath("styles.conf"), QSettings::IniFormat);
    EditorModel model(capture(), std::nullopt, ToolStyleStore(settings));
    std::atomic<int> renders{0};
    model.redactions().setPatchMaker([&renders](const QImage &source, const QSizeF &size, AnnotationKind kind,
                                                const QRectF &rect, double strength, const RedactionKey &key) {
        ++renders;
        return RedactionPatches::make(source, size, kind, rect, strength, key);
    });
    const auto [textID, blurID] = populate(model);
    model.prepareRedactionsForExport();

    EditorView view(model, {}, editorInspectorParts());
    view.resize(1440, 900);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) return 1;

    // 1a. Text size: the text tool is current and its text selected, as right
    // after typing it, so every step also saves the tool's style memory.
    model.setTool(EditorTool::text);
    model.annotationList().setSelectedID(textID);
    model.syncStyleFromSelection();
    QCoreApplication::processEvents();
    StyleSlider *size = barSlider(view, StyleRules::BarSection::text);
    if (!size) return 2;
    std::vector<double> sizeSteps, sizeEdits;
    QTest::mousePress(size, Qt::LeftButton, {}, QPoint(size->xForPosition(size->value()), size->height() / 2));
    for (int round = 0; round < 2; ++round) {
        for (int p = 0; p <= size->maximum(); ++p) {
            sizeSteps.push_back(step(size, p));
            sizeEdits.push_back(g_beforePaint);
        }
        for (int p = size->maximum(); p >= 0; --p) {
            sizeSteps.push_back(step(size, p));
            sizeEdits.push_back(g_beforePaint);
        }
    }
    QTest::mouseRelease(size, Qt::LeftButton);
    std::printf(
        "text size drag step (200 annotations)       median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (goal < 16 ms: %s)\n",
        median(sizeSteps), percentile(sizeSteps, 0.95), *std::max_element(sizeSteps.begin(), sizeSteps.end()),
        percentile(sizeSteps, 0.95) < 16 ? "met" : "MISSED");

    std::printf("  of which the edit before the repaint        median %6.2f ms  p95 %6.2f ms\n", median(sizeEdits),
                percentile(sizeEdits, 0.95));

    // 1b and 2. Blur strength for two seconds, a step every 16 ms with four
    // pauses of 150 ms on the way; the patch renders are counted.
    model.setTool(EditorTool::select);
    model.annotationList().setSelectedID(blurID);
    model.syncStyleFromSelection();
    QCoreApplication::processEvents();
    model.redactions().waitForRenders();
    StyleSlider *strength = barSlider(view, StyleRules::BarSection::redaction);
    if (!strength) return 3;
    const int rendersBefore = renders.load();
    std::vector<double> blurSteps;
    int pauses = 0;
    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(strength, Qt::LeftButton, {}, QPoint(strength->xForPosition(0), strength->height() / 2));
    int position = 0, direction = 1;
    qint64 nextPause = 400;
    while (clock.elapsed() < 2000) {
        if (clock.elapsed() >= nextPause && pauses < 4) {
            ++pauses;
            nextPause += 400;
            const qint64 until = clock.elapsed() + 150;
            while (clock.elapsed() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            continue;
        }
        position += direction;
        if (position == strength->maximum() || position == 0) direction = -direction;
        const qint64 due = clock.elapsed() + 16;
        blurSteps.push_back(step(strength, position));
        while (clock.elapsed() < due) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    QTest::mouseRelease(strength, Qt::LeftButton);
    // The render after the last step.
    const qint64 settle = clock.elapsed() + 300;
    while (clock.elapsed() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    model.redactions().waitForRenders();
    const int started = renders.load() - rendersBefore;
    std::printf(
        "blur strength drag step (200 annotations)   median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (goal < 16 ms: %s)\n",
        median(blurSteps), percentile(blurSteps, 0.95), *std::max_element(blurSteps.begin(), blurSteps.end()),
        percentile(blurSteps, 0.95) < 16 ? "met" : "MISSED");
    std::printf("blur patch renders in a 2 s drag: %d started for %zu steps and %d pauses + the end  (goal ~%d: %s)\n",
                started, blurSteps.size(), pauses, pauses + 1, started <= 2 * (pauses + 1) ? "met" : "MISSED");

    // 3. The inspector on a change of selection between kinds.
    auto *panel = qobject_cast<PropertiesPanel *>(view.propertiesPanel());
    if (!panel) return 4;
    const QUuid ids[] = {textID, model.annotations()[1].id, blurID, model.annotations()[0].id};
    std::vector<double> rebuild, rebuildPainted;
    for (int i = 0; i < 80; ++i) {
        const QUuid id = ids[i % 4];
        const int before = panel->rebuildCount();
        auto t0 = Clock::now();
        model.annotationList().setSelectedID(id);
        model.syncStyleFromSelection();
        const double built = msSince(t0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panel->repaint();
        const double painted = msSince(t0);
        if (panel->rebuildCount() != before) {
            rebuild.push_back(built);
            rebuildPainted.push_back(painted);
        }
        QCoreApplication::processEvents();
    }
    std::printf(
        "inspector rebuild on selection change       median %6.2f ms  max %6.2f ms  (goal < 5 ms: %s), %zu rebuilds\n",
        median(rebuild), *std::max_element(rebuild.begin(), rebuild.end()), median(rebuild) < 5 ? "met" : "MISSED",
        rebuild.size());
    std::printf("  with layout and paint of the panel        median %6.2f ms  max %6.2f ms\n", median(rebuildPainted),
                *std::max_element(rebuildPainted.begin(), rebuildPainted.end()));
    return 0;
}
