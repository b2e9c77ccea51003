#include "BenchTakes.h"

#include "BenchProcesses.h"
#include "RecordingQuality.h"
#include "common/BenchRow.h"
#include "common/BenchWait.h"

#include "platform/x11/X11ScreenGrabber.h"
#include "testing/MediaProbe.h"
#include "testing/ProcessMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// The changing cells fill the whole private display; the scrolling text page
// fills the area of the take (the page is copied whole into the window at
// every tick, which at 4K would keep the X server busy beyond any take of a
// smaller area).

QSize sceneSize(MovingScene::Content content, const QSize &take) {
    return content == MovingScene::Content::text ? take : kSceneSize;
}

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    return benchWaitFor(done, timeoutMs);
}

void idle(int ms) {
    waitFor([] { return false; }, ms);
}

double envNumber(const char *name, double fallback) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).toDouble(&ok);
    return ok && value > 0 ? value : fallback;
}

Outcome runEngine(const QByteArray &display, const QRect &area, const QSize &size, int fps, const QString &preset,
                  double seconds, const QString &file, const QString &microphone) {
    RecordingEngine::Dependencies dependencies;
    dependencies.grabber = [display] {
        X11ScreenGrabber::Options options;
        options.displayName = display;
        options.ratio = [](const MonitorInfo &) { return 1.0; };
        return std::make_unique<X11ScreenGrabber>(options);
    };
    dependencies.preset = preset;
    RecordingEngine engine(dependencies);
    RecordingRequest request;
    request.target = CaptureTarget::ofArea(area);
    request.captureSystemAudio = true;
    request.microphone = microphone;
    request.outputFile = file;
    request.width = size.width();
    request.height = size.height();
    request.fps = fps;
    request.showCursor = true;

    Outcome outcome;
    bool started = false, stopped = false, failed = false;
    const double cpuBefore = BenchProcesses::selfCpuSeconds();
    engine.startCapture(
        request,
        [&](const std::optional<EngineError> &error, const RecordingStartReport &) {
            started = true;
            failed = error.has_value();
        },
        [&](const EngineError &) { failed = true; });
    if (!waitFor([&] { return started; }, 20000) || failed) return outcome;
    QElapsedTimer take;
    take.start();
    waitFor(
        [&] {
            outcome.peakMiB = std::max(outcome.peakMiB, ProcessMemory::residentMiB());
            return take.elapsed() >= qint64(seconds * 1000);
        },
        int(seconds * 1000) + 1000);
    engine.stopCapture([&](const std::optional<EngineError> &error) {
        stopped = true;
        failed = failed || error.has_value();
    });
    if (!waitFor([&] { return stopped; }, 120000) || failed) return outcome;
    outcome.statistics = engine.lastStatistics();
    outcome.seconds = outcome.statistics.videoSeconds;
    outcome.frames = outcome.statistics.writer.videoPackets;
    // Frames captured: every grab of the screen, as for ffmpeg below.
    outcome.distinct = outcome.statistics.video.grabs;
    outcome.drops = std::max<int64_t>(0, int64_t(std::llround(outcome.seconds * fps)) - outcome.frames);
    const double cpu = BenchProcesses::selfCpuSeconds() - cpuBefore;
    outcome.cpuPerFrameMs = cpu * 1000 / double(std::max<int64_t>(outcome.distinct, 1));
    outcome.cpuShare = cpu / std::max(outcome.seconds, 1e-9);
    const QJsonObject video = MediaProbe::stream(MediaProbe::probe(file), "video");
    outcome.bitRate = video.value("bit_rate").toString().toDouble();
    outcome.ok = true;
    return outcome;
}

// ffmpeg recording the same area and sound with the encoder settings ours
// uses (preset, a key frame a second, no B-frames), at the rate control
// `rate`: a constant quality that benchFormats() calibrates so ffmpeg's file
// comes out at ours' rate (on short takes a rate target would not do: both
// encoders stay far under it, each by its own amount), or, over a long
// take, ours' average rate as ffmpeg's target (crfArguments(),
// rateArguments()).
Outcome runFfmpeg(const QByteArray &display, const QRect &area, int fps, const QString &preset, double seconds,
                  const QString &cpus, const QString &file, const QStringList &rate, int queuedFrames) {
    const QString progress = file + QStringLiteral(".progress");
    QStringList arguments = {
        "-v", "error", "-nostdin", "-y", "-progress", progress,
        // Deep input queues, as users set them: with ffmpeg's default of 8
        // packets the screen input stalls behind the sound input.
        "-thread_queue_size", QString::number(queuedFrames), "-f", "x11grab", "-framerate", QString::number(fps),
        "-video_size", QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), "-draw_mouse", "1", "-i",
        QStringLiteral("%1+%2,%3").arg(QString::fromLatin1(display)).arg(area.x()).arg(area.y()), "-thread_queue_size",
        "1024", "-f", "pulse", "-i", "qtest.monitor", "-c:v", "libx264", "-preset", preset};
    arguments += rate;
    arguments += QStringList{"-g",       QString::number(fps),
                             "-bf",      "0",
                             "-pix_fmt", "yuv420p",
                             "-c:a",     "aac",
                             "-ac",      "1",
                             "-ar",      "44100",
                             "-b:a",     "128k",
                             "-t",       QString::number(seconds),
                             file};
    Outcome outcome;
    int exitCode = -1;
    const double cpu =
        BenchProcesses::wait(BenchProcesses::spawn("ffmpeg", arguments, cpus), &exitCode, &outcome.peakMiB);
    if (exitCode != 0) return outcome;
    const QJsonObject probed = MediaProbe::probe(file, {"-count_packets"});
    const QJsonObject video = MediaProbe::stream(probed, "video");
    outcome.frames = video.value("nb_read_packets").toString().toLongLong();
    outcome.seconds = video.value("duration").toString().toDouble();
    outcome.bitRate = video.value("bit_rate").toString().toDouble();
    // ffmpeg keeps a constant rate by repeating frames it did not grab in
    // time: repeats and drops count as drops, as missed slots do for ours.
    QFile report(progress);
    if (report.open(QIODevice::ReadOnly)) {
        int64_t dups = 0, drops = 0;
        for (const QByteArray &line : report.readAll().split('\n')) {
            if (line.startsWith("dup_frames=")) dups = line.mid(11).toLongLong();
            if (line.startsWith("drop_frames=")) drops = line.mid(12).toLongLong();
        }
        outcome.drops = dups + drops;
        // Frames captured: those written less the repeats, plus those
        // grabbed and then dropped.
        outcome.distinct = std::max<int64_t>(0, outcome.frames - dups + drops);
    }
    outcome.cpuPerFrameMs = cpu * 1000 / double(std::max<int64_t>(outcome.distinct, 1));
    outcome.cpuShare = cpu / std::max(outcome.seconds, 1e-9);
    outcome.ok = true;
    return outcome;
}

QStringList crfArguments(double crf) {
    return {"-crf", QString::number(crf, 'f', 1)};
}

// An average rate of `bitRate` with the buffer x264's rate control is
// usually given (twice the rate), capped at the rate over that buffer.
QStringList rateArguments(double bitRate) {
    const QString rate = QString::number(std::llround(bitRate));
    return {"-b:v", rate, "-maxrate", rate, "-bufsize", QString::number(std::llround(2 * bitRate))};
}

QString describe(const Outcome &o) {
    if (!o.ok) return QStringLiteral("failed");
    return QStringLiteral(
               "%1 fps, %2 drops, %3 Mbit/s, %4 ms CPU/frame, %5 cores, SSIM %6, PSNR %7 dB, peak RSS %8 MiB")
        .arg(double(o.distinct) / std::max(o.seconds, 1e-9), 0, 'f', 1)
        .arg(o.drops)
        .arg(o.bitRate / 1e6, 0, 'f', 2)
        .arg(o.cpuPerFrameMs, 0, 'f', 2)
        .arg(o.cpuShare, 0, 'f', 2)
        .arg(o.ssim, 0, 'f', 4)
        .arg(o.psnr, 0, 'f', 2)
        .arg(o.peakMiB, 0, 'f', 1);
}

// Adds the file's quality against the scene; a take whose frames cannot be
// scored counts as failed, so it is not compared.
void scoreQuality(Outcome &outcome, const QString &file, const QSize &size, QTemporaryDir &dir,
                  MovingScene::Content content) {
    if (!outcome.ok) return;
    const RecordingQuality::Score score = RecordingQuality::score(file, size, sceneSize(content, size), 24,
                                                                  dir.filePath(QStringLiteral("quality")), content);
    if (!score.ok) {
        std::printf("  quality: no frame of %s could be scored (%d unreadable)\n", qPrintable(file), score.unreadable);
        outcome.ok = false;
        return;
    }
    outcome.ssim = score.ssim;
    outcome.psnr = score.psnr;
}

QString stages(const Outcome &o) {
    const RecordingStatistics &s = o.statistics;
    const double frames = double(std::max<int64_t>(s.video.delivered, 1));
    return QStringLiteral("grab %1 / convert %2 / encode %3 / mux %4 ms; late ticks %5, queue full %6, same slot %7")
        .arg(s.video.grabMs / double(std::max<int64_t>(s.video.grabs, 1)), 0, 'f', 2)
        .arg(s.video.convertMs / frames, 0, 'f', 2)
        .arg(s.writer.videoEncodeMs / frames, 0, 'f', 2)
        .arg(s.writer.muxMs / double(std::max<int64_t>(s.writer.videoPackets + s.writer.audioPackets, 1)), 0, 'f', 3)
        .arg(s.video.lateTicks)
        .arg(s.video.droppedQueueFull)
        .arg(s.video.droppedSameSlot);
}

// Medians of the outcomes that succeeded (zero figures when none did).
Outcome medianOutcome(const std::vector<Outcome> &runs) {
    Outcome m;
    std::vector<double> fps, drops, rate, perFrame, share, ssim, psnr, peak;
    for (const Outcome &o : runs) {
        if (!o.ok) continue;
        ssim.push_back(o.ssim);
        psnr.push_back(o.psnr);
        fps.push_back(double(o.distinct) / std::max(o.seconds, 1e-9));
        drops.push_back(double(o.drops));
        rate.push_back(o.bitRate);
        perFrame.push_back(o.cpuPerFrameMs);
        share.push_back(o.cpuShare);
        peak.push_back(o.peakMiB);
    }
    if (fps.empty()) return m;
    m.ok = true;
    m.seconds = 1;
    m.distinct = std::llround(medianOf(fps));
    m.drops = std::llround(medianOf(drops));
    m.bitRate = medianOf(rate);
    m.cpuPerFrameMs = medianOf(perFrame);
    m.cpuShare = medianOf(share);
    m.ssim = medianOf(ssim);
    m.psnr = medianOf(psnr);
    m.peakMiB = medianOf(peak);
    return m;
}

// Whether two output rates are matched: within 10 % of each other.
bool ratesMatch(double peer, double ours) {
    return ours > 0 && std::abs(peer / ours - 1) <= 0.10;
}

// The CRF that should bring ffmpeg's rate from `peerRate` to `ourRate`:
// x264's rate about halves for every 6 steps up.
double nextCrf(double crf, double peerRate, double ourRate) {
    if (!(peerRate > 0) || !(ourRate > 0)) return crf;
    return std::clamp(std::round((crf + 6 * std::log2(peerRate / ourRate)) * 2) / 2, 0.0, 51.0);
}

// Waits until the scene shows on `display`: its tick strip reads at the
// screen's top left (the text page is drawn and sent to the server first).
bool waitSceneShown(const QByteArray &display) {
    xcb_connection_t *c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const int width = 2 * MovingScene::kCodeBits * MovingScene::kCodeBlock, height = MovingScene::kCodeBlock;
    const bool shown = waitFor(
        [&] {
            xcb_get_image_reply_t *reply = xcb_get_image_reply(
                c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, width, height, ~0u), nullptr);
            if (!reply) return false;
            const QImage strip(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32);
            const bool read = MovingScene::readCode(strip).has_value();
            std::free(reply);
            return read;
        },
        30000);
    xcb_disconnect(c);
    return shown;
}
