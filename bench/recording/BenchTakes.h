#pragma once

// One take of a moving scene by ours or by ffmpeg and its figures (rate,
// CPU per captured frame, drops, peak memory, quality against the scene),
// for the recording bench's sections.

#include "MovingScene.h"

#include "recording/engine/RecordingEngine.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

// The changing cells fill the whole private display; the scrolling text page
// fills the area of the take (the page is copied whole into the window at
// every tick, which at 4K would keep the X server busy beyond any take of a
// smaller area).
inline const QSize kSceneSize(3840, 2160);
QSize sceneSize(MovingScene::Content content, const QSize &take);

// Runs the event loop until `done` or `timeoutMs`; false on the timeout.
bool waitFor(const std::function<bool()> &done, int timeoutMs);
void idle(int ms);
// Until the scene's tick strip reads at the screen's top left.
bool waitSceneShown(const QByteArray &display);
double envNumber(const char *name, double fallback);

struct Take {
    QString name;
    QSize size;
    int fps = 30;
};

struct Outcome {
    bool ok = false;
    double seconds = 0;    // length of the file's video
    int64_t frames = 0;    // frames in the file
    int64_t distinct = 0;  // of them, frames grabbed (not repeats of the one before)
    int64_t drops = 0;     // frames the take should have and does not
    double cpuPerFrameMs = 0;
    double cpuShare = 0;  // CPU seconds per second of the take (1 = one core)
    RecordingStatistics statistics;
    double bitRate = 0;
    double ssim = -1, psnr = -1;  // against the scene's states (RecordingQuality)
    double peakMiB = 0;           // resident memory at its highest during the take
};

// Our engine's take of `area` on `display`, as the recorder takes it.
Outcome runEngine(const QByteArray &display, const QRect &area, const QSize &size, int fps, const QString &preset,
                  double seconds, const QString &file, const QString &microphone = {});
// ffmpeg's take of the same, at the rate control `rate` (crfArguments(),
// rateArguments()), queueing at most `queuedFrames` of the screen.
Outcome runFfmpeg(const QByteArray &display, const QRect &area, int fps, const QString &preset, double seconds,
                  const QString &cpus, const QString &file, const QStringList &rate, int queuedFrames = 1024);
QStringList crfArguments(double crf);
QStringList rateArguments(double bitRate);
QString describe(const Outcome &o);
QString stages(const Outcome &o);
void scoreQuality(Outcome &outcome, const QString &file, const QSize &size, QTemporaryDir &dir,
                  MovingScene::Content content);
Outcome medianOutcome(const std::vector<Outcome> &runs);
bool ratesMatch(double peer, double ours);
double nextCrf(double crf, double peerRate, double ourRate);
