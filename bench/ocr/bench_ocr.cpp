// Text recognition figures:
//  1. recognition of a 1920×1080 and a 2880×1800 screenshot and a 1500×20000
//     Scroll Snip: TextRecognizer (one engine, started once and reused)
//     against the `tesseract` command line on the same PNG files (which
//     starts an engine for every file), as ratios ours / CLI: with our
//     engine kept, and with its start-up added to each run as the CLI pays
//     its own; 5 runs each, a failed CLI run reported and not timed. With
//     OMP_THREAD_LIMIT=1 for both, then without it: our engine as the app
//     runs it and with OpenMP left free. Pinned to 2 cores (benchCpus()).
//  2. a backfill of 150 vault records (screens, area snips and small snips
//     mixed): records per minute and the process's peak memory, on 2 cores.
// Each part runs in a child process (pinned with taskset) so the OpenMP setting
// is read at start and the memory peaks do not mix.
//
//   bench_ocr                         both parts
//   bench_ocr --only recognition|backfill [--records N]

#include "SyntheticScreen.h"
#include "common/BenchCpus.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "capture/vault/TextRecognizer.h"
#include "core/SettingsModel.h"
#include "platform/ocr/OcrEngine.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Sample {
    const char *name;
    QSize size;
    int scale;
    bool scrollSnip;
    int runs;
};

const Sample kSamples[] = {
    {"1920x1080 screenshot", {1920, 1080}, 1, false, 5},
    {"2880x1800 screenshot", {2880, 1800}, 2, false, 5},
    {"1500x20000 Scroll Snip", {1500, 20000}, 1, true, 5},
};

// Threads of this process now; OpenMP keeps its team threads once started.
int threadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

long peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs this program again on two cores, with or without the OpenMP limit.
int runChild(const QString &self, const QStringList &args, bool ompLimit) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ompLimit) {
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    } else {
        env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), benchCpus(), self} + args);
    child.waitForFinished(-1);
    return child.exitCode();
}

// The CLI's wall time on `file`; -1 when it failed or printed no text.
double cliMs(const QString &file) {
    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    cli.start(QStringLiteral("tesseract"),
              {file, QStringLiteral("stdout"), QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"),
               QStringLiteral("3"), QStringLiteral("--dpi"), QStringLiteral("96")});
    cli.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0 ||
        cli.readAllStandardOutput().trimmed().isEmpty())
        return -1;
    return ms;
}

// `engine` "app": the engine the app uses (TextRecognizer's own, which keeps
// OpenMP on its thread); "unlimited": one that lets Tesseract's OpenMP loops
// fan out.
int recognitionChild(const QString &dir, const QString &engine) {
    const bool envLimit = qgetenv("OMP_THREAD_LIMIT") == "1";
    const bool appEngine = engine == QLatin1String("app");
    std::printf("-- OMP_THREAD_LIMIT %s, our engine %s\n", envLimit ? "=1" : "unset",
                appEngine ? "as in the app (OpenMP kept on its thread)" : "with OpenMP free");
    QElapsedTimer start;
    start.start();
    std::unique_ptr<OcrEngine> unlimited;
    if (appEngine) {
        if (!OcrEngine::forThisThread()) return 1;
    } else {
        unlimited = OcrEngine::create({QString(), QStringLiteral("eng"), false});
        if (!unlimited) return 1;
    }
    const double startMs = start.nsecsElapsed() / 1e6;
    std::printf("engine start-up: %.0f ms\n", startMs);
    // ours/CLI twice: our engine kept (as in the app), and with its start-up
    // added to each run, as the CLI pays its own.
    bool failed = false;
    std::printf("%-24s %10s %10s %9s %15s %8s\n", "image", "ours ms", "CLI ms", "ours/CLI", "(+start)/CLI", "lines");
    for (const Sample &sample : kSamples) {
        const QString file = dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(sample.name).replace(' ', '_'));
        std::vector<double> ours, cli;
        int cliFailures = 0;
        size_t lines = 0;
        for (int run = 0; run < sample.runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            // From the file, as the vault does: decoding is part of the work.
            const QImage image(file);
            if (appEngine) {
                lines = TextRecognizer::recognize(image).size();
            } else {
                const int minimum = image.height() > 4000 ? 12 : 0;
                lines = TextRecognizer::normalized(unlimited->recognize(image, minimum).lines, image.size()).size();
            }
            ours.push_back(timer.nsecsElapsed() / 1e6);
            const double ms = cliMs(file);
            if (ms < 0)
                ++cliFailures;  // reported below, never timed
            else
                cli.push_back(ms);
        }
        if (cliFailures) {
            std::printf("%-24s %10.0f  tesseract FAILED %d of %d runs\n", sample.name, median(ours), cliFailures,
                        sample.runs);
            failed = true;
            continue;
        }
        std::printf("%-24s %10.0f %10.0f %9.2f %15.2f %8zu\n", sample.name, median(ours), median(cli),
                    median(ours) / median(cli), (median(ours) + startMs) / median(cli), lines);
        std::fflush(stdout);
    }
    std::printf("threads of this process after recognition: %d\n", threadCount());
    return failed ? 1 : 0;
}

int backfillChild(int count) {
    QTemporaryDir dir;
    SettingsModel settings(dir.filePath(QStringLiteral("q.conf")), nullptr, dir.filePath(QStringLiteral("autostart")));
    settings.setTextRecognition(false);
    SettingsModelVaultSettings vaultSettings(settings);
    CaptureHistoryManager vault(vaultSettings, nullptr, dir.filePath(QStringLiteral("support")));
    vault.waitForLoad();

    // A third full screens, a third area snips, a third small snips.
    const QSize sizes[] = {{1920, 1080}, {1000, 700}, {600, 400}};
    QStringList pictures;
    for (int i = 0; i < 9; ++i) {
        const QString path = dir.filePath(QStringLiteral("picture-%1.png").arg(i));
        SyntheticScreen::screen(sizes[i % 3], 1, quint32(i + 1)).save(path);
        pictures << path;
    }
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("capture-%1.png").arg(i));
        QFile::copy(pictures[i % pictures.size()], path);
        CaptureHistoryRecord record;
        record.id = QUuid::createUuid();
        record.title = QStringLiteral("Screenshot");
        record.filePath = path;
        record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-i);
        vault.insert(record);
    }
    QCoreApplication::processEvents();
    vault.flush();
    const long before = peakRssMb();

    QElapsedTimer timer;
    timer.start();
    settings.setTextRecognition(true);  // backfills every record
    QEventLoop loop;
    QObject::connect(&vault.naming(), &CaptureHistoryNaming::becameIdle, &loop, &QEventLoop::quit);
    QTimer::singleShot(0, &loop, [&] {
        if (vault.naming().isIdle()) loop.quit();
    });
    loop.exec();
    vault.flush();
    const double seconds = timer.nsecsElapsed() / 1e9;
    int named = 0;
    for (const CaptureHistoryRecord &r : vault.records()) named += r.titleIsAuto ? 1 : 0;
    std::printf("backfill of %d records: %.1f s, %.1f records/min, %d titled; peak RSS %ld MB (%ld MB before)\n", count,
                seconds, count / seconds * 60, named, peakRssMb(), before);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir logDir;
    AppLog::installShared(std::make_unique<AppLog>(logDir.path(), logDir.filePath(QStringLiteral("settings.ini"))));
    const QStringList args = app.arguments().mid(1);
    const QString self = app.applicationFilePath();

    if (args.value(0) == QLatin1String("--recognize")) return recognitionChild(args.value(1), args.value(2));
    if (args.value(0) == QLatin1String("--backfill")) return backfillChild(args.value(1).toInt());

    const QString only = args.indexOf(QStringLiteral("--only")) >= 0
                             ? args.value(args.indexOf(QStringLiteral("--only")) + 1)
                             : QString();
    const int records = args.indexOf(QStringLiteral("--records")) >= 0
                            ? args.value(args.indexOf(QStringLiteral("--records")) + 1).toInt()
                            : 150;
    int status = 0;
    if (only.isEmpty() || only == QLatin1String("recognition")) {
        QTemporaryDir dir;
        for (const Sample &sample : kSamples) {
            const QImage image = sample.scrollSnip ? SyntheticScreen::scrollSnip(sample.size, sample.scale)
                                                   : SyntheticScreen::screen(sample.size, sample.scale);
            image.save(dir.filePath(QString::fromLatin1(sample.name).replace(' ', '_') + ".png"));
        }
        std::printf("== Recognition, TextRecognizer against the tesseract command line, cores %s\n",
                    qPrintable(benchCpus()));
        std::fflush(stdout);
        const QStringList recognize = {QStringLiteral("--recognize"), dir.path()};
        status |= runChild(self, recognize + QStringList{QStringLiteral("app")}, true);
        status |= runChild(self, recognize + QStringList{QStringLiteral("app")}, false);
        status |= runChild(self, recognize + QStringList{QStringLiteral("unlimited")}, false);
    }
    if (only.isEmpty() || only == QLatin1String("backfill")) {
        std::printf("== Vault backfill, OMP_THREAD_LIMIT=1, cores %s\n", qPrintable(benchCpus()));
        std::fflush(stdout);
        status |= runChild(self, {QStringLiteral("--backfill"), QString::number(records)}, true);
    }
    return status;
}
