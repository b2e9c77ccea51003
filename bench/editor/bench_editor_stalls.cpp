// How long the main thread stops answering while the user works on a large
// capture in the real editor window (a real vault, fake dialogs that answer at
// once), on a 3840x2160 capture and a 1500x30000 Scroll Snip, each with 40
// annotations, six of them with a shadow, and two blur boxes:
//  1. Copy, Save and Pin: from the click until the action is done (the
//     clipboard, the file or the pin has the image);
//  2. a change of tool (arrow, rectangle, text, blur, pen, back to arrow), the
//     inspector and the canvas brought up to date;
//  3. a drag of a rectangle with a shadow and of a blur box, 30 pointer steps
//     of 6 points, each repainted;
//  4. the eyedropper's sample under the pointer right after a change of the
//     annotations (10 times);
//  5. the close prompt's "Save Edits", from the answer until the edits are
//     stored and the window may close;
//  6. on the Scroll Snip, zoom changes (0.5, 0.25, 0.75, 1.5, 2, 3, 1) with 50
//     annotations with a shadow in view or near it, each followed by 1.5 s
//     of the canvas repainted every 100 ms: the longest of them per round.
// For each, the longest time the event loop did not run (the stall a user
// feels) and the median over the repeats. Run it on the same cores as the
// build it is compared with, in turns, and give the load with it. The
// platform is the environment's (offscreen when none is set); run it inside
// scripts/test-session with QT_QPA_PLATFORM=xcb for a real X server.
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "capture/vault/SnipUploader.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "editor/model/EditorCanvas.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorCanvasArea.h"
#include "EditorBenchFakes.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorOutputActions.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorSession.h"
#include "editor/window/EditorVault.h"
#include "editor/window/MainView.h"
#include "support/AppLog.h"
#include "support/WorkerPool.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double maxOf(const std::vector<double> &v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

QImage page(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(246, 247, 250));
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    for (int y = 20; y < h; y += 24) p.drawLine(QPointF(20, y), QPointF(w - 20, y));
    for (int y = 60; y < h; y += 300) p.fillRect(QRect(40, y, w / 3, 120), QColor(60, 110, 200));
    return image;
}

using EditorBenchFakes::ImmediateDialogs;
using EditorBenchFakes::NullNotifier;
using EditorBenchFakes::Session;

// Runs `action`, then the event loop until `done` (at most 60 s): the
// longest stretch the loop did not run, the action's own call included.
double longestStall(const std::function<void()> &action, const std::function<bool()> &done) {
    auto t0 = Clock::now();
    action();
    double worst = msSince(t0);
    const auto start = Clock::now();
    while (!done() && msSince(start) < 60000) {
        t0 = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worst = std::max(worst, msSince(t0));
    }
    return worst;
}

// Runs `action`, then the event loop until `done` (at most 60 s): the
// longest stretch a 1 ms timer did not fire, whatever loop ran meanwhile (an
// action may wait in an event loop of its own).
double longestGap(const std::function<void()> &action, const std::function<bool()> &done) {
    auto last = Clock::now();
    double worst = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        worst = std::max(worst, msSince(last));
        last = Clock::now();
    });
    probe.start(1);
    action();
    const auto start = Clock::now();
    while (!done() && msSince(start) < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return std::max(worst, msSince(last));
}

// Lets the loop run until nothing is left for it, background renders included.
void settle() {
    for (int i = 0; i < 3; ++i) {
        WorkerPool::instance()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QTest::qWait(120);
    }
}

void annotate(EditorModel &model) {
    const QSizeF size = model.imageSize();
    for (int k = 0; k < 40; ++k) {
        const double x = 60 + (k % 5) * (size.width() - 200) / 5, y = 80 + (k / 5) * (size.height() - 200) / 8;
        ToolStyle style;
        if (k % 7 == 0) style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 12, 6, 10};
        const AnnotationKind kind = k % 3 == 0   ? AnnotationKind::rectangle
                                    : k % 3 == 1 ? AnnotationKind::arrow
                                                 : AnnotationKind::ellipse;
        model.annotationList().add(Annotation::make(kind, QPointF(x, y), QPointF(x + 420, y + 260), style));
    }
    for (int k = 0; k < 2; ++k) {
        const double y = 200 + k * size.height() / 2;
        model.annotationList().add(
            Annotation::make(AnnotationKind::blur, QPointF(300, y), QPointF(1300, y + 500), ToolStyle{}));
    }
    model.annotationList().setSelectedID(std::nullopt);
}

// 50 rectangles and arrows with a shadow over the top 6000 points.
void annotateShadows(EditorModel &model) {
    for (int k = 0; k < 50; ++k) {
        const double x = 60 + (k % 5) * 250, y = 80 + (k / 5) * 590;
        ToolStyle style;
        style.shadow = ShadowStyle{RGBAColor{0, 0, 0, 1}, 0.5, 12, 6, 10};
        const AnnotationKind kind = k % 2 ? AnnotationKind::arrow : AnnotationKind::rectangle;
        model.annotationList().add(Annotation::make(kind, QPointF(x, y), QPointF(x + 420, y + 260), style));
    }
    model.annotationList().setSelectedID(std::nullopt);
}

void report(const char *what, const std::vector<double> &stalls) {
    std::printf("  %-44s longest stall median %8.1f ms  max %8.1f ms\n", what, median(stalls), maxOf(stalls));
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    AppLog::installShared(std::make_unique<AppLog>(dir.filePath("Logs"), dir.filePath("log.conf")));
    QImageReader::setAllocationLimit(2048);

    SettingsModel settings(dir.filePath("q.conf"), nullptr, dir.filePath("autostart"));
    settings.setAutoSaveScreenshots(false);
    SettingsModelVaultSettings vaultSettings(settings);
    NullNotifier notifier;
    CaptureHistoryManager vault(vaultSettings, &notifier, dir.filePath("support"));
    vault.waitForLoad();
    CaptureHistoryEditorVault editorVault([&vault] { return &vault; });
    ClipboardWriter clipboard;
    int copies = 0;
    clipboard.setSink([&copies](QMimeData *data) {
        ++copies;
        delete data;
    });
    UnavailableSnipUploader uploader;
    ImmediateDialogs dialogs;
    QSettings styles(dir.filePath("styles.conf"), QSettings::IniFormat);
    EditorServices services{editorVault, clipboard, uploader, notifier, dialogs, styles};
    services.secondsNow = [] { return qint64(1); };
    int pins = 0;
    services.pin = [&pins](const QImage &) { ++pins; };

    Session session;
    QWidget window;
    window.resize(1440, 900);
    auto *view = new MainView(session, services, {}, &window);
    view->resize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    const int rounds = qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS")
                           : 3;
    struct Case {
        const char *name;
        QImage image;
    };
    const Case cases[] = {{"capture 3840x2160", page(3840, 2160)}, {"Scroll Snip 1500x30000", page(1500, 30000)}};
    for (const Case &c : cases) {
        std::printf("%s\n", c.name);
        const auto record = vault.recordScreenshot(c.image, false);
        settle();
        std::vector<double> copy, save, pin, tools, dragShadow, dragBlur, eyedropper, closeSave, zoom;
        // A fresh editor on the capture, annotated, its patches and layers drawn.
        auto open = [&]() -> EditorHost * {
            session.hand(c.image, record ? std::optional<QUuid>(record->id) : std::nullopt);
            QCoreApplication::processEvents();
            EditorHost *h = view->host();
            annotate(h->model());
            h->model().setZoom(1.0);
            settle();
            return h;
        };
        auto close = [&] {
            session.setEditorOpen(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settle();
        };
        for (int round = 0; round < rounds; ++round) {
            EditorHost *h = open();
            // The window's close asks; "Save Edits" stores, then it may close.
            dialogs.keepAnswer = EditorDialogs::KeepEditsAnswer::saveEdits;
            bool answered = false;
            closeSave.push_back(longestGap([&] { answered = session.hook && session.hook(); }, [] { return true; }));
            if (!answered) std::printf("  (close prompt: the edits were not stored)\n");
            dialogs.keepAnswer = EditorDialogs::KeepEditsAnswer::discard;
            close();
            if (c.image.height() > 10000) {
                session.hand(c.image, record ? std::optional<QUuid>(record->id) : std::nullopt);
                QCoreApplication::processEvents();
                h = view->host();
                annotateShadows(h->model());
                h->model().setZoom(1.0);
                settle();
                EditorCanvas *canvas = h->view()->canvasArea()->canvas();
                double worst = 0;
                for (const double z : {0.5, 0.25, 0.75, 1.5, 2.0, 3.0, 1.0}) {
                    const auto start = Clock::now();
                    auto nextRepaint = start;
                    const double gap = longestGap([&] { h->model().setZoom(z); },
                                                  [&] {
                                                      if (Clock::now() >= nextRepaint) {
                                                          canvas->update();
                                                          nextRepaint += std::chrono::milliseconds(100);
                                                      }
                                                      return msSince(start) > 1500;
                                                  });
                    std::printf("    zoom %.2f: %.1f ms\n", z, gap);
                    worst = std::max(worst, gap);
                    settle();
                }
                zoom.push_back(worst);
                close();
            }
            h = open();
            const int pinsBefore = pins;
            pin.push_back(longestStall([h] { h->actions().pinSnip(); }, [&] { return pins > pinsBefore; }));
            close();
            h = open();
            const int copiesBefore = copies;
            copy.push_back(longestStall([h] { h->actions().copySnip(); }, [&] { return copies > copiesBefore; }));
            close();
            h = open();
            dialogs.path = dir.filePath(QStringLiteral("saved-%1-%2.png").arg(c.image.height()).arg(round));
            save.push_back(
                longestStall([h] { h->actions().saveSnip(); }, [&] { return QFileInfo(dialogs.path).size() > 0; }));
            close();
            h = open();

            for (const EditorTool tool : {EditorTool::arrow, EditorTool::rectangle, EditorTool::text, EditorTool::blur,
                                          EditorTool::pen, EditorTool::arrow}) {
                // The inspector's new parts are laid out and painted in the
                // loop's next turns: those are counted too.
                int turns = 0;
                tools.push_back(
                    longestStall([h, tool] { h->model().setTool(tool); }, [&turns] { return turns++ >= 3; }));
            }
            settle();

            // Drags with the select tool, through the canvas's own pointer
            // handling: the shadowed rectangle first drawn (annotation 0), then
            // the first blur box.
            h->model().setTool(EditorTool::select);
            EditorCanvas *canvas = h->view()->canvasArea()->canvas();
            const QList<Annotation> all = h->model().annotations();
            auto drag = [&](const Annotation &a, std::vector<double> &out) {
                const QPointF inside = a.kind == AnnotationKind::rectangle ? a.boundingRect().topLeft() + QPointF(1, 1)
                                                                           : a.boundingRect().center();
                QPoint at = (inside * h->model().zoom()).toPoint();
                h->view()->canvasArea()->ensureVisible(at.x(), at.y(), 400, 400);
                QCoreApplication::processEvents();
                // Straight to the canvas: a point of it scrolled out of view
                // would reach another widget through the window.
                QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(canvas, &press);
                for (int step = 0; step < 30; ++step) {
                    at += QPoint(6, 3);
                    out.push_back(longestStall(
                        [&] {
                            QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton,
                                             Qt::LeftButton, Qt::NoModifier);
                            QApplication::sendEvent(canvas, &move);
                            canvas->repaint();
                        },
                        [] { return true; }));
                }
                QMouseEvent release(QEvent::MouseButtonRelease, at, canvas->mapToGlobal(at), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(canvas, &release);
                settle();
            };
            drag(all.first(), dragShadow);
            drag(all[all.size() - 2], dragBlur);

            h->model().setTool(EditorTool::eyedropper);
            QCoreApplication::processEvents();
            for (int k = 0; k < 10; ++k) {
                const QUuid id = h->model().annotations()[1 + k % 3].id;
                h->model().annotationList().updateAnnotation(id, [](Annotation &a) { a.translate(2, 0); });
                const QPoint at(300 + 10 * k, 300);
                eyedropper.push_back(longestStall(
                    [&] {
                        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                                         Qt::NoModifier);
                        QApplication::sendEvent(canvas, &move);
                    },
                    [] { return true; }));
            }
            close();
        }
        report("Copy (click until on the clipboard)", copy);
        report("Pin (click until pinned)", pin);
        report("Save (click until the file is written)", save);
        report("tool change", tools);
        report("drag step, rectangle with a shadow", dragShadow);
        report("drag step, blur box", dragBlur);
        report("eyedropper sample after a change", eyedropper);
        report("close prompt: Save Edits until stored", closeSave);
        if (!zoom.empty()) report("zoom change, 50 shadows (worst of 7 per round)", zoom);
    }
    return 0;
}
