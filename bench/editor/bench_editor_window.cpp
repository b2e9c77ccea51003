// The editor window, through the real widgets on the offscreen platform:
//  1. hand-off to a painted editor window: a 5K capture (5120x2880 pixels
//     at 2x) and a 1500x30000 Scroll Snip, from the hand-off to the first
//     full paint of the window (goal under 300 ms);
//  2. zoom and pan frame time on the 5K capture: one zoom step or one
//     scroll step and the repaint it causes (goal under 16 ms);
//  3. Save of an annotated 1500x30000 Scroll Snip into a real vault: the
//     longest time the main thread is held from the click until the file the
//     user chose is written (the flattening and the vault's store of the
//     flattened image and the edits run on workers), and the two parts timed
//     apart, each waited for on the main thread;
//  4. termination (SIGTERM) with that snip open and its 40 annotations not
//     stored: from the session's end until the vault's writes are finished
//     (what the program does before it exits), alone and right after a Save
//     click whose image is still being drawn; whether the edits are on disk,
//     and how many times the document was flattened.
// No other tool opens this editor: absolute figures.

#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "capture/vault/SnipUploader.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "editor/model/EditorModel.h"
#include "editor/window/EditorCanvasArea.h"
#include "EditorBenchFakes.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorHost.h"
#include "editor/window/EditorOutputActions.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorSession.h"
#include "editor/window/EditorVault.h"
#include "editor/window/EditorZoomControl.h"
#include "editor/window/MainView.h"
#include "support/AppLog.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QThreadPool>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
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

double maxOf(const std::vector<double> &v) {
    return *std::max_element(v.begin(), v.end());
}

QImage page(int w, int h, double dpr) {
    QImage image(int(w * dpr), int(h * dpr), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(246, 247, 250));
    QPainter p(&image);
    p.setPen(QColor(40, 40, 40));
    for (int y = 20; y < h; y += 24) p.drawLine(QPointF(20, y), QPointF(w - 20, y));
    return image;
}

using EditorBenchFakes::ImmediateDialogs;
using EditorBenchFakes::NullNotifier;
using EditorBenchFakes::Session;

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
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
    clipboard.setSink([](QMimeData *data) { delete data; });
    UnavailableSnipUploader uploader;
    ImmediateDialogs dialogs;
    dialogs.path = dir.filePath("saved.png");
    QSettings styles(dir.filePath("styles.conf"), QSettings::IniFormat);
    EditorServices services{editorVault, clipboard, uploader, notifier, dialogs, styles};
    services.secondsNow = [] { return qint64(1); };

    Session session;
    QWidget window;
    window.resize(1440, 900);
    auto *view = new MainView(session, services, {}, &window);
    view->resize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    // 1. Hand-off to a painted window.
    struct Case {
        const char *name;
        QImage image;
    };
    const Case cases[] = {{"5K capture 5120x2880 @2x", page(2560, 1440, 2.0)},
                          {"Scroll Snip 1500x30000", page(1500, 30000, 1.0)}};
    for (const Case &c : cases) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = Clock::now();
            session.hand(c.image, std::nullopt);
            QCoreApplication::processEvents();
            window.repaint();
            times.push_back(msSince(t0));
            session.setEditorOpen(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("hand-off to painted editor, %-26s median %7.1f ms  max %7.1f ms  (goal < 300 ms: %s)\n", c.name,
                    median(times), maxOf(times), median(times) < 300 ? "met" : "MISSED");
    }

    // 2. Zoom and pan frames on the 5K capture.
    session.hand(cases[0].image, std::nullopt);
    QCoreApplication::processEvents();
    EditorHost *host = view->host();
    EditorModel &model = host->model();
    for (int i = 0; i < 30; ++i) {
        model.annotationList().add(Annotation::make(AnnotationKind::arrow, QPointF(40 + i * 60, 100 + i * 30),
                                                    QPointF(300 + i * 60, 200 + i * 30), ToolStyle{}));
    }
    window.repaint();
    EditorZoomControl &zoom = host->view()->zoom();
    std::vector<double> zoomFrames;
    zoom.actualSize();
    window.repaint();
    for (int i = 0; i < 20; ++i) {
        const auto t0 = Clock::now();
        if (i < 10) {
            zoom.zoomOut();
        } else {
            zoom.zoomIn();
        }
        QCoreApplication::processEvents();
        zoomFrames.push_back(msSince(t0));
    }
    zoom.actualSize();
    QCoreApplication::processEvents();
    window.repaint();
    EditorCanvasArea *area = host->view()->canvasArea();
    std::vector<double> panFrames;
    for (int i = 0; i < 60; ++i) {
        const auto t0 = Clock::now();
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + (i < 30 ? 24 : -24));
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + (i < 30 ? 16 : -16));
        QCoreApplication::processEvents();
        panFrames.push_back(msSince(t0));
    }
    std::printf("zoom step frame on 5K capture                     median %7.2f ms  max %7.2f ms  (goal < 16 ms: %s)\n",
                median(zoomFrames), maxOf(zoomFrames), median(zoomFrames) < 16 ? "met" : "MISSED");
    std::printf(
        "pan step frame on 5K capture (100%%)               median %7.2f ms  max %7.2f ms  (goal < 16 ms: %s)\n",
        median(panFrames), maxOf(panFrames), median(panFrames) < 16 ? "met" : "MISSED");

    // 3. Save of an annotated Scroll Snip into the vault.
    const QImage snip = page(1500, 30000, 1.0);
    const auto record = vault.recordScreenshot(snip, true);
    QCoreApplication::processEvents();
    vault.flush();
    if (!record) {
        std::printf("save: the vault could not record the Scroll Snip\n");
        return 1;
    }
    std::vector<double> saves, renders, persists;
    for (int i = 0; i < 3; ++i) {
        session.hand(snip, record->id);
        QCoreApplication::processEvents();
        EditorHost *h = view->host();
        for (int k = 0; k < 40; ++k) {
            h->model().annotationList().add(Annotation::make(AnnotationKind::rectangle, QPointF(100, 200 + k * 700),
                                                             QPointF(600, 500 + k * 700), ToolStyle{}));
        }
        // The two parts first, on a copy of the work: flattening, then the
        // vault's store of the flattened image and the edits.
        auto t0 = Clock::now();
        const QImage flat = h->renderImage();
        renders.push_back(msSince(t0));
        t0 = Clock::now();
        h->persistEdits(flat);
        persists.push_back(msSince(t0));
        QFile::remove(dialogs.path);
        t0 = Clock::now();
        h->actions().saveSnip();
        double held = msSince(t0);
        while (!QFileInfo(dialogs.path).size() && msSince(t0) < 60000) {
            const auto turn = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            held = std::max(held, msSince(turn));
        }
        saves.push_back(held);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        session.setEditorOpen(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("save of annotated 1500x30000 snip, longest stall  median %7.1f ms  max %7.1f ms\n", median(saves),
                maxOf(saves));
    std::printf("  of which flattening                             median %7.1f ms\n", median(renders));
    std::printf("  of which the vault's store (PNG encode, writes) median %7.1f ms\n", median(persists));

    // 4. Termination with unsaved edits, alone and during a Save.
    auto flattenings = [&dir] {
        AppLog::shared().flush();
        int count = 0;
        for (const QFileInfo &file : QDir(dir.filePath("Logs")).entryInfoList(QDir::Files)) {
            QFile log(file.filePath());
            if (log.open(QIODevice::ReadOnly)) count += int(log.readAll().count("render 40 annotations"));
        }
        return count;
    };
    for (const bool duringSave : {false, true}) {
        std::vector<double> ends;
        int stored = 0, drawn = 0;
        for (int i = 0; i < 3; ++i) {
            session.hand(snip, record->id);
            QCoreApplication::processEvents();
            EditorHost *h = view->host();
            for (int k = 0; k < 40; ++k) {
                h->model().annotationList().add(Annotation::make(AnnotationKind::rectangle,
                                                                 QPointF(100 + i, 200 + k * 700),
                                                                 QPointF(600, 500 + k * 700), ToolStyle{}));
            }
            const int before = flattenings();
            const auto t0 = Clock::now();
            if (duringSave) h->actions().saveSnip();
            session.endForTermination();
            vault.finishPendingWrites();
            ends.push_back(msSince(t0));
            drawn += flattenings() - before;
            const auto saved = vault.record(record->id);
            const auto editable = saved ? vault.editable(*saved) : std::nullopt;
            if (editable && editable->edits && editable->edits->annotations.size() == 40 &&
                editable->edits->annotations.first().start.x() == 100 + i) {
                ++stored;
            }
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            session.setEditorOpen(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        std::printf("termination%s, until written  median %7.1f ms  max %7.1f ms  stored %d/3, flattened %d times\n",
                    duringSave ? " during a Save" : "              ", median(ends), maxOf(ends), stored, drawn);
    }
    return 0;
}
