// Recording engine figures, each beside ffmpeg doing the same job in the
// same run: sustained frame rate, drops and CPU per captured frame (with our
// grab, convert, encode and mux shares) at 720p30, 1080p30, 1080p60 and
// 4K30 on two cores, at a matched output rate, with each file's quality
// (SSIM and PSNR against the screen states it recorded), on a page of text
// scrolling (and, in the full run, on coloured cells changing: an encoder's
// hard case); the libx264 preset sweep that chose the engine's preset; the
// mixer's cost per submit and flush; A/V sync over a long take; and the
// microphone's continuity beside system sound over a long take.
//
// Environment: QUIBRA_BENCH_QUICK=1 (1080p30 of the scrolling text only, 10 s
// takes),
// QUIBRA_BENCH_SECONDS (take length, default 20),
// QUIBRA_BENCH_SYNC_SECONDS (sync take, default 60; 600 for ten minutes),
// QUIBRA_BENCH_RUNS (takes of each side per format, default 5),
// QUIBRA_BENCH_CPUS (the two cores, default the first two this process may
// use), QUIBRA_BENCH_ONLY
// (comma-separated sections: formats,presets,memory,mixer,sync,continuity;
// long, a 1080p60 take of QUIBRA_BENCH_LONG_SECONDS, default 600, beside
// ffmpeg, runs only when named),
// QUIBRA_BENCH_SYNC_LEAD_MS (how long the sync player plays before the take),
// QUIBRA_BENCH_FORMATS (take sizes of the formats section, e.g. "1080p60").
#include "BenchProcesses.h"
#include "BenchScenes.h"
#include "BenchTakes.h"
#include "RecordingQuality.h"
#include "testing/SyncAnalysis.h"
#include "common/BenchCpus.h"
#include "common/BenchRow.h"

#include "platform/x11/X11ScreenGrabber.h"
#include "recording/engine/AudioMixer.h"
#include "recording/engine/RecordingFormat.h"
#include "recording/engine/RecordingEngine.h"
#include "testing/MediaProbe.h"
#include "testing/ProcessMemory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>

namespace {

using BenchProcesses::Child;

// Each take size recorded by ours and by ffmpeg in turn, `runs` times, who
// goes first alternating, on the scene `content`. CPU is per captured frame
// on both sides (grabs of the screen). ffmpeg records at a constant quality
// calibrated to our rate: before the timed takes, short takes of ffmpeg
// alone until its rate is within 10 % of ours (the median so far); a timed
// take of ffmpeg that misses still moves the setting but is left out of the
// rows, and without one that matched the rows have no ratio. Each file's
// quality against the scene it recorded (SSIM, PSNR) beside it. A failed
// take of either side is reported and left out; a side with none left has
// no row.
void benchFormats(const QByteArray &display, const QString &cpus, double seconds, int runs, QTemporaryDir &dir,
                  bool quick, MovingScene::Content content, const QString &self) {
    const char *scene = content == MovingScene::Content::text ? "scrolling text" : "changing cells";
    std::printf(
        "\n-- takes on cores %s, %.0f s each, %d runs of each side, preset veryfast, %s, system audio; ffmpeg at a "
        "constant quality calibrated to ours' output rate (within 10 %%)\n",
        qPrintable(cpus), seconds, runs, scene);
    const std::vector<Take> takes = quick ? std::vector<Take>{{"1080p30", {1920, 1080}, 30}}
                                          : std::vector<Take>{{"720p30", {1280, 720}, 30},
                                                              {"1080p30", {1920, 1080}, 30},
                                                              {"1080p60", {1920, 1080}, 60},
                                                              {"4K30", {3840, 2160}, 30}};
    const QStringList formats = qEnvironmentVariable("QUIBRA_BENCH_FORMATS").split(',', Qt::SkipEmptyParts);
    for (const Take &take : takes) {
        if (!formats.isEmpty() && !formats.contains(take.name)) continue;
        const QRect area(QPoint(0, 0), take.size);
        const QSize size = sceneSize(content, take.size);
        const Child sceneProcess = BenchProcesses::spawn(
            self,
            {"--scene", QString::fromLatin1(display), QString::number(size.width()), QString::number(size.height()),
             content == MovingScene::Content::text ? QStringLiteral("text") : QStringLiteral("cells")});
        if (!waitSceneShown(display)) {
            std::printf("%-8s the moving scene did not show\n", qPrintable(take.name));
            BenchProcesses::stop(sceneProcess);
            continue;
        }
        std::vector<Outcome> ours, peers;
        double crf = 23;
        int missed = 0;
        const auto runOurs = [&] {
            const QString file = dir.filePath(take.name + "-ours.mp4");
            ours.push_back(runEngine(display, area, take.size, take.fps, "veryfast", seconds, file));
            scoreQuality(ours.back(), file, take.size, dir, content);
            std::printf("%-8s quibra: %s (%s)\n", qPrintable(take.name), qPrintable(describe(ours.back())),
                        qPrintable(stages(ours.back())));
        };
        // One ffmpeg take at the current setting, which it then moves
        // toward ours' rate; true when its rate matched.
        const auto peerTake = [&](double length, bool timed) {
            const double ourRate = medianOutcome(ours).bitRate;
            const QString file = dir.filePath(take.name + "-ffmpeg.mp4");
            const double used = crf;
            Outcome peer = runFfmpeg(display, area, take.fps, "veryfast", length, cpus, file, crfArguments(used));
            const bool matched = peer.ok && ratesMatch(peer.bitRate, ourRate);
            if (peer.ok) crf = nextCrf(crf, peer.bitRate, ourRate);
            if (timed && matched) scoreQuality(peer, file, take.size, dir, content);
            std::printf("%-8s ffmpeg%s at CRF %.1f: %s%s\n", "", timed ? "" : " (calibrating)", used,
                        qPrintable(describe(peer)), matched ? "" : "; rate not matched");
            if (timed && matched) peers.push_back(peer);
            if (timed && peer.ok && !matched) ++missed;
            if (timed && !peer.ok) peers.push_back(peer);
            return matched;
        };
        runOurs();  // ours' rate first: ffmpeg is calibrated to it
        for (int i = 0; i < 4 && !peerTake(std::min(seconds, 6.0), false); ++i) {
        }
        for (int run = 0; run < runs; ++run) {
            if (run % 2 == 0) {
                if (run > 0) runOurs();
                peerTake(seconds, true);
            } else {
                peerTake(seconds, true);
                runOurs();
            }
        }
        const Outcome o = medianOutcome(ours), p = medianOutcome(peers);
        std::printf("%-8s medians: quibra %s | ffmpeg %s\n", "", qPrintable(describe(o)), qPrintable(describe(p)));
        if (missed) std::printf("%-8s ffmpeg takes left out, rate not within 10 %% of ours: %d\n", "", missed);
        const bool matched = o.ok && p.ok && ratesMatch(p.bitRate, o.bitRate);
        const std::string label = "recording " + take.name.toStdString() + " " + scene;
        const auto text = [](const Outcome &x) {
            return x.ok ? QStringLiteral("%1 ms/frame at %2 Mbit/s")
                              .arg(x.cpuPerFrameMs, 0, 'f', 2)
                              .arg(x.bitRate / 1e6, 0, 'f', 2)
                              .toStdString()
                        : std::string("failed");
        };
        const std::string how = matched ? " vs ffmpeg at a matched rate (CRF)" : " vs ffmpeg, rates NOT matched";
        benchRow(label + ", CPU per captured frame" + how, text(o), text(p),
                 matched ? ratioOf(o.cpuPerFrameMs, p.cpuPerFrameMs) : -1);
        // Distortion, 1 - SSIM, so that below 1 is better for ours as in
        // every other row; PSNR beside it.
        const auto quality = [](const Outcome &x) {
            return x.ok ? QStringLiteral("SSIM %1, PSNR %2 dB at %3 Mbit/s")
                              .arg(x.ssim, 0, 'f', 4)
                              .arg(x.psnr, 0, 'f', 2)
                              .arg(x.bitRate / 1e6, 0, 'f', 2)
                              .toStdString()
                        : std::string("failed");
        };
        benchRow(label + ", distortion (1 - SSIM)" + how, quality(o), quality(p),
                 matched ? ratioOf(1 - o.ssim, 1 - p.ssim) : -1);
        const int oursFailed = int(std::count_if(ours.begin(), ours.end(), [](const Outcome &x) { return !x.ok; }));
        const int peerFailed = int(std::count_if(peers.begin(), peers.end(), [](const Outcome &x) { return !x.ok; }));
        if (oursFailed || peerFailed)
            std::printf("%-8s FAILED takes (not counted): quibra %d, ffmpeg %d of %d\n", "", oursFailed, peerFailed,
                        runs);
        QFile::remove(dir.filePath(take.name + "-ours.mp4"));
        QFile::remove(dir.filePath(take.name + "-ffmpeg.mp4"));
        BenchProcesses::stop(sceneProcess);
    }
}

void benchPresets(const QByteArray &display, const QString &cpus, double seconds, QTemporaryDir &dir) {
    std::printf("\n-- libx264 presets at 1080p30 on cores %s, %.0f s each\n", qPrintable(cpus), seconds);
    for (const QString preset : {"ultrafast", "superfast", "veryfast", "faster", "fast"}) {
        const QString file = dir.filePath("preset-" + preset + ".mp4");
        const Outcome ours = runEngine(display, QRect(0, 0, 1920, 1080), {1920, 1080}, 30, preset, seconds, file);
        const QString profile = MediaProbe::stream(MediaProbe::probe(file), "video").value("profile").toString();
        std::printf("%-10s %s, profile %s (%s)\n", qPrintable(preset), qPrintable(describe(ours)), qPrintable(profile),
                    qPrintable(stages(ours)));
        QFile::remove(file);
    }
}

void benchMixer() {
    std::printf("\n-- mixer: two sources of 10 ms buffers (48 kHz float stereo and 44.1 kHz 16-bit mono)\n");
    int64_t outputs = 0;
    AudioMixer mixer([&](AudioMixer::Output &&) { ++outputs; });
    std::vector<float> stereo(480 * 2, 0.25f);
    std::vector<int16_t> mono(441, 1000);
    const auto *stereoPlane = reinterpret_cast<const uint8_t *>(stereo.data());
    const auto *monoPlane = reinterpret_cast<const uint8_t *>(mono.data());
    const int buffers = 60'000;  // ten minutes of each
    for (int i = 0; i < buffers; ++i) {
        mixer.submit(AudioMix::Source::system, AudioFormat::floatInterleaved(48000, 2), &stereoPlane, 480, i * 0.01);
        mixer.submit(AudioMix::Source::mic, {44100, 1, AudioFormat::Sample::s16}, &monoPlane, 441, i * 0.01);
        if (i % 4 == 3) mixer.flush(false);
    }
    const AudioMixer::Statistics s = mixer.statistics();
    std::printf("submit %.2f us (%lld buffers), flush %.2f us per 40 ms of output (%lld flushes), %lld outputs\n",
                s.submitMicroseconds / double(s.submitted), (long long)s.submitted,
                s.flushMicroseconds / double(s.flushes), (long long)s.flushes, (long long)outputs);
}

void benchSync(const QByteArray &display, double seconds, QTemporaryDir &dir, const QString &self) {
    std::printf("\n-- A/V sync: 320x240 at 30 fps, a window flips as a tone starts and stops every 2 s, %.0f s\n",
                seconds);
    const Child player = BenchProcesses::spawn(self, {"--sync-player", QString::fromLatin1(display)});
    // The player's first edge (2 s after it starts) then falls in the take's
    // first second, where a stream's first sound is placed.
    idle(int(envNumber("QUIBRA_BENCH_SYNC_LEAD_MS", 1500)));
    const QString file = dir.filePath("sync.mp4");
    const Outcome ours = runEngine(display, QRect(0, 0, 320, 240), {320, 240}, 30, "veryfast", seconds, file);
    BenchProcesses::stop(player);
    if (!ours.ok) {
        std::printf("take failed\n");
        return;
    }
    const SyncAnalysis::Report report = SyncAnalysis::analyse(file, 320, 240);
    std::printf("%s\n", qPrintable(report.summary()));
    // The first seconds apart: a stream's first sound is where placement
    // goes wrong if anywhere.
    std::printf("edges in the first 6 s (picture s: sound offset ms):");
    for (const SyncAnalysis::Edge &edge : report.edges) {
        if (edge.video < 6) std::printf(" %.2f: %+.0f", edge.video, (edge.audio - edge.video) * 1000);
    }
    std::printf("\n");
    std::printf("mixer: %lld buffers, %lld re-anchored, %lld dropped\n", (long long)ours.statistics.mixer.submitted,
                (long long)ours.statistics.mixer.reanchored, (long long)ours.statistics.mixer.dropped);
    QFile::remove(file);
}

// The microphone (the session's 440 Hz sine source) and the system sound
// (the sync player's 1 kHz tone, on and off every 2 s, with a flipping
// window) in one take, ours and ffmpeg's -f pulse of the same two sources
// mixed by amix, recorded at the same time: the microphone's longest gap
// after the first half second, and the tone's offset from the picture.
void benchContinuity(const QByteArray &display, double seconds, QTemporaryDir &dir, const QString &self) {
    std::printf(
        "\n-- Microphone and system audio: 320x240 at 30 fps, sine microphone + sync tone, %.0f s, beside "
        "ffmpeg -f pulse (amix)\n",
        seconds);
    const Child player = BenchProcesses::spawn(self, {"--sync-player", QString::fromLatin1(display)});
    idle(1500);
    const QString peerFile = dir.filePath("continuity-ffmpeg.mp4");
    const Child peer = BenchProcesses::spawn("ffmpeg",
                                             {"-nostdin",
                                              "-v",
                                              "error",
                                              "-y",
                                              "-f",
                                              "x11grab",
                                              "-framerate",
                                              "30",
                                              "-video_size",
                                              "320x240",
                                              "-i",
                                              QString::fromLatin1(display) + "+0,0",
                                              "-f",
                                              "pulse",
                                              "-i",
                                              "qsine",
                                              "-f",
                                              "pulse",
                                              "-i",
                                              "qtest.monitor",
                                              "-filter_complex",
                                              "[1:a][2:a]amix=inputs=2:normalize=0[a]",
                                              "-map",
                                              "0:v",
                                              "-map",
                                              "[a]",
                                              "-c:v",
                                              "libx264",
                                              "-preset",
                                              "veryfast",
                                              "-c:a",
                                              "aac",
                                              "-t",
                                              QString::number(seconds + 1),
                                              peerFile},
                                             QString());
    const QString file = dir.filePath("continuity.mp4");
    const Outcome ours =
        runEngine(display, QRect(0, 0, 320, 240), {320, 240}, 30, "veryfast", seconds, file, QStringLiteral("qsine"));
    BenchProcesses::wait(peer, nullptr);
    BenchProcesses::stop(player);
    const auto report = [](const char *who, const QString &path) {
        const QJsonObject probed = MediaProbe::probe(path);
        const double length = probed.value("format").toObject().value("duration").toString().toDouble();
        std::printf("%s: %.1f s, %d video + %d audio streams; microphone's longest gap after 0.5 s: %.2f s\n", who,
                    length, MediaProbe::streamCount(probed, "video"), MediaProbe::streamCount(probed, "audio"),
                    SyncAnalysis::longestToneGap(path, 440, 0.5, length - 0.1));
        std::printf("  %s\n", qPrintable(SyncAnalysis::analyse(path, 320, 240, 1000).summary()));
    };
    if (!ours.ok) std::printf("our take failed\n");
    if (ours.ok) report("ours", file);
    if (QFile::exists(peerFile)) report("ffmpeg", peerFile);
    std::printf("mixer: %lld buffers, %lld re-anchored, %lld dropped, lateness at worst %.2f s\n",
                (long long)ours.statistics.mixer.submitted, (long long)ours.statistics.mixer.reanchored,
                (long long)ours.statistics.mixer.dropped, ours.statistics.mixer.maxLatenessSeconds);
    QFile::remove(file);
    QFile::remove(peerFile);
}

bool wanted(const QString &section) {
    const QString only = qEnvironmentVariable("QUIBRA_BENCH_ONLY");
    return only.isEmpty() || only.split(',').contains(section);
}

}  // namespace

// The resident memory's kinds (anonymous, file-backed, shared memory) from
// /proc/self/status, and the process's proportional share (PSS: pages shared
// with other processes, such as the codec libraries, count in part) and its
// private pages from /proc/self/smaps_rollup, in kB.
static QByteArray residentKinds() {
    QByteArrayList kinds;
    const auto read = [&kinds](const QString &path, const QList<QByteArray> &keys) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return;
        qint64 privateKb = 0;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QByteArrayList fields = line.simplified().split(' ');
            QByteArray key = fields.value(0);
            if (key.endsWith(':')) key.chop(1);
            if (keys.contains(key)) kinds << key + " " + fields.value(1) + " kB";
            if (key == "Private_Clean" || key == "Private_Dirty") privateKb += fields.value(1).toLongLong();
        }
        if (keys.contains("Private")) kinds << "Private " + QByteArray::number(privateKb) + " kB";
    };
    read(QStringLiteral("/proc/self/status"), {"RssAnon", "RssFile", "RssShmem"});
    read(QStringLiteral("/proc/self/smaps_rollup"), {"Pss", "Private"});
    return kinds.join(", ");
}

// One long 1080p60 take of the scrolling text page by ours, then by ffmpeg
// at ours' average bit rate as its rate target (over minutes x264's rate
// control reaches it, which it does not over seconds); both files' rates
// are compared afterwards and the CPU rows are printed only when they are
// within 10 %. CPU per captured frame on both sides, whole-process peaks.
void benchLongTake(const QByteArray &display, const QString &cpus, double seconds, QTemporaryDir &dir,
                   const QString &self) {
    std::printf(
        "\n-- a long take: %.0f s of 1080p60 on cores %s, scrolling text, system audio; ffmpeg's rate "
        "target is ours' average rate\n",
        seconds, qPrintable(cpus));
    const QRect area(0, 0, 1920, 1080);
    const Child scene = BenchProcesses::spawn(self, {"--scene", QString::fromLatin1(display), "1920", "1080", "text"});
    if (!waitSceneShown(display)) {
        std::printf("the moving scene did not show\n");
        BenchProcesses::stop(scene);
        return;
    }
    const QString ourFile = dir.filePath("long-ours.mp4"), peerFile = dir.filePath("long-ffmpeg.mp4");
    std::printf("before the take: resident %.1f MiB (%s)\n", ProcessMemory::residentMiB(), residentKinds().constData());
    Outcome ours = runEngine(display, area, area.size(), 60, "veryfast", seconds, ourFile);
    scoreQuality(ours, ourFile, area.size(), dir, MovingScene::Content::text);
    std::printf("quibra: %s (%s)\nafter the take: resident %.1f MiB (%s)\n", qPrintable(describe(ours)),
                qPrintable(stages(ours)), ProcessMemory::residentMiB(), residentKinds().constData());
    QFile::remove(ourFile);
    if (!ours.ok || !(ours.bitRate > 0)) {
        BenchProcesses::stop(scene);
        return;
    }
    // Its screen input queues at most a second of frames: over minutes an
    // encoder that falls behind would otherwise hold gigabytes of them.
    Outcome peer = runFfmpeg(display, area, 60, "veryfast", seconds, cpus, peerFile, rateArguments(ours.bitRate), 60);
    scoreQuality(peer, peerFile, area.size(), dir, MovingScene::Content::text);
    std::printf("ffmpeg at a %.2f Mbit/s target: %s\n", ours.bitRate / 1e6, qPrintable(describe(peer)));
    QFile::remove(peerFile);
    BenchProcesses::stop(scene);
    if (!peer.ok || !ratesMatch(peer.bitRate, ours.bitRate)) {
        std::printf("ffmpeg's rate is not within 10 %% of ours: no rows\n");
        return;
    }
    std::printf(
        "bench-row: recording 1080p60 for %.0f s, CPU per captured frame vs ffmpeg at ours' rate | %.2f "
        "ms/frame at %.2f Mbit/s | %.2f ms/frame at %.2f Mbit/s | %.2f\n",
        seconds, ours.cpuPerFrameMs, ours.bitRate / 1e6, peer.cpuPerFrameMs, peer.bitRate / 1e6,
        ours.cpuPerFrameMs / peer.cpuPerFrameMs);
    std::printf(
        "bench-row: recording 1080p60 for %.0f s, peak resident memory vs ffmpeg | %.1f MiB | %.1f MiB | %.2f\n",
        seconds, ours.peakMiB, peer.peakMiB, ours.peakMiB / peer.peakMiB);
}

// Resident memory before, during and after 1, 5 and 10 takes of a moving
// 1080p30 screen with system audio, each taken by an engine of its own as
// the recorder takes them; sampled every 100 ms while the takes run.
void benchMemory(const QByteArray &display, double seconds, QTemporaryDir &dir) {
    std::printf("\n-- memory: takes of %.0f s at 1080p30 with system audio, resident MiB\n", seconds);
    double highest = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&highest] { highest = std::max(highest, ProcessMemory::residentMiB()); });
    sampler.start(100);
    const double before = ProcessMemory::residentMiB();
    double afterFirst = 0;
    std::printf("before any take: %.1f (%s)\n", before, residentKinds().constData());
    const QString file = dir.filePath("memory.mp4");
    for (int take = 1; take <= 10; ++take) {
        if (!runEngine(display, QRect(0, 0, 1920, 1080), {1920, 1080}, 30, "veryfast", seconds, file).ok)
            std::printf("take %d failed\n", take);
        QFile::remove(file);
        const double after = ProcessMemory::residentMiB();
        if (take == 1) afterFirst = after;
        // What the allocator holds: in use in its heaps, freed but kept in
        // them (address space; a trim gives their pages back), and large
        // blocks in mappings of their own.
        const struct mallinfo2 heap = mallinfo2();
        std::printf(
            "after %2d takes: %.1f (%s; heap in use %.1f, freed but held %.1f, arena total %zu, own "
            "mappings %.1f)%s\n",
            take, after, residentKinds().constData(), double(heap.uordblks) / (1 << 20),
            double(heap.fordblks) / (1 << 20), heap.arena >> 20, double(heap.hblkhd) / (1 << 20),
            take == 1 || take == 5 || take == 10
                ? qPrintable(QStringLiteral(" highest so far, during a take: %1").arg(highest, 0, 'f', 1))
                : "");
        if (take == 10) {
            std::printf("bench-row: recording memory after 10 takes vs after the first | %.1f MiB | %.1f MiB | %.2f\n",
                        after, afterFirst, after / afterFirst);
            std::printf("bench-row: recording memory after 10 takes vs before any take | %.1f MiB | %.1f MiB | %.2f\n",
                        after, before, after / before);
        }
    }
    // The engine is gone now; what it freed after its own trim (its
    // threads' last blocks) is given back here, to tell held from kept.
    malloc_trim(0);
    std::printf("after 10 takes and one more trim: %.1f (%s)\n", ProcessMemory::residentMiB(),
                residentKinds().constData());
}

int main(int argc, char **argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc >= 3 && QByteArray(argv[1]) == "--scene") {
        // --scene DISPLAY [WIDTH HEIGHT cells|text]
        const QSize size = argc >= 6 ? QSize(atoi(argv[3]), atoi(argv[4])) : kSceneSize;
        const bool text = argc >= 6 && QByteArray(argv[5]) == "text";
        if (!text) return BenchScenes::runMovingScene(argv[2], size);
        qputenv("QT_QPA_PLATFORM", "offscreen");  // fonts for the page; the window is drawn through xcb
        QGuiApplication fonts(argc, argv);
        return BenchScenes::runMovingScene(argv[2], size, MovingScene::Content::text);
    }
    if (argc >= 3 && QByteArray(argv[1]) == "--sync-player") {
        return BenchScenes::runSyncPlayer(argv[2], {320, 240}, 2.0);
    }
    // Offscreen: the text scene's frames are redrawn here to score the files.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString cpus = benchCpus();
    // QUIBRA_BENCH_QUICK=1: the 1080p30 take only, 10 s long.
    const bool quick = qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1;
    const double seconds = envNumber("QUIBRA_BENCH_SECONDS", quick ? 10 : 20);
    const double syncSeconds = envNumber("QUIBRA_BENCH_SYNC_SECONDS", 60);
    if (MediaProbe::run("ffmpeg", {"-version"}).isEmpty() || !qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        std::printf("bench_recording: needs ffmpeg and a sound server (run through make bench)\n");
        return 0;
    }
    const BenchProcesses::Display display = BenchProcesses::startXvfb({3840, 2160}, cpus);
    if (display.name.isEmpty()) {
        std::printf("bench_recording: no Xvfb\n");
        return 0;
    }
    BenchProcesses::pinSelf(cpus);
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    if (wanted("formats")) {
        // The scrolling text page (what users record); the full run adds
        // the changing cells.
        std::vector<MovingScene::Content> contents{MovingScene::Content::text};
        if (!quick) contents.push_back(MovingScene::Content::cells);
        for (const MovingScene::Content content : contents)
            benchFormats(display.name, cpus, seconds, int(envNumber("QUIBRA_BENCH_RUNS", 5)), dir, quick, content,
                         self);
    }
    if (wanted("presets")) {
        const Child scene = BenchProcesses::spawn(self, {"--scene", QString::fromLatin1(display.name)});
        idle(1000);
        benchPresets(display.name, cpus, std::min(seconds, 10.0), dir);
        BenchProcesses::stop(scene);
    }
    if (wanted("memory")) {
        const Child scene = BenchProcesses::spawn(self, {"--scene", QString::fromLatin1(display.name)});
        idle(1000);
        benchMemory(display.name, std::min(seconds, 5.0), dir);
        BenchProcesses::stop(scene);
    }
    // Not in the default run: ten minutes a side.
    if (qEnvironmentVariable("QUIBRA_BENCH_ONLY").split(',').contains("long"))
        benchLongTake(display.name, cpus, envNumber("QUIBRA_BENCH_LONG_SECONDS", 600), dir, self);
    if (wanted("mixer")) benchMixer();
    if (wanted("sync")) benchSync(display.name, syncSeconds, dir, self);
    if (wanted("continuity")) benchContinuity(display.name, syncSeconds, dir, self);
    BenchProcesses::stop(display.child);
    return 0;
}
