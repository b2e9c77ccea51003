#pragma once

#include "scroll/AutoScrollCapture.h"
#include "scroll/AutoScrollDriver.h"
#include "scroll/AutoScrollFrames.h"
#include "scroll/AutoScrollModelFit.h"
#include "scroll/WheelClickPlan.h"

#include <QPoint>
#include <QString>

// One automatic capture under way: what was asked, the hands on the world,
// the kept frames, the wheel-click plan, the background model fit and why
// the run stopped. The probe, the frame loop and the ending each work on it
// in turn.
struct AutoScrollRun {
    AutoScrollRun(const AutoScrollCapture::Request &request, const AutoScrollCapture::Progress &progress,
                  AutoScrollCapture::Report *report, AutoScrollDriver &driver, qint64 frameBytes, SerialQueue &fitQueue)
        : request(request),
          progress(progress),
          report(report),
          driver(driver),
          frames(AutoScrollCapture::kMaxFrames, frameBytes),
          fit(fitQueue) {}

    const AutoScrollCapture::Request &request;
    const AutoScrollCapture::Progress &progress;
    AutoScrollCapture::Report *report = nullptr;
    AutoScrollDriver &driver;
    AutoScrollFrames frames;
    WheelClickPlan plan;
    AutoScrollModelFit fit;
    QPoint parkPx;  // where the pointer rests while the page scrolls
    QString stopReason = QStringLiteral("hit maxSteps (%1)").arg(AutoScrollCapture::kMaxFrames);
    // The end was read from frames of nothing but plain rows, which look
    // the same whether the page ended or moved by whole stripes.
    bool endUnsure = false;
    // Whether the page's scrollbar, where one was read, moved as the rows
    // that single out a travel say the page did.
    bool scrollbarFollowsPage = true;

    // Keeps a settled frame: into the frames, the model fit and the
    // progress. False when the frame and memory caps refuse it (the stop
    // reason then says which).
    bool keep(const QImage &frame, const AutoScrollStep &step) {
        if (!frames.keep(frame, step)) {
            stopReason = frames.refusal();
            return false;
        }
        const int n = frames.count();
        fit.afterKeep(frames);
        if (progress) progress(n, n + 1);
        return true;
    }
    void captureFailed() { stopReason = QStringLiteral("capture failed at frame %1").arg(frames.count()); }
};
