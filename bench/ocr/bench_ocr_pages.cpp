// Text recognition of real web pages beside the tesseract command line.
//
// Pages are made from a known text (a header bar, a sidebar, body copy,
// buttons, a table and small print, in the colours web pages use) and drawn
// by Chromium at 1920x1080 and at 3840x2160 (device scale 2). Each page is
// recognized by our engine handed the image in colour, in grey (as the app
// does) and thresholded to black and white, and by
// `tesseract <png> stdout --oem 1 --psm 3 --dpi <96|192>`, both with
// OMP_THREAD_LIMIT=1 and on the same two cores, from two input files:
//  - the same file to both: the page as our engine reads it (made grey, a
//    dark page inverted, by the engine's own preparation), written to a PNG
//    that both decode, so both sides do the same work;
//  - each side's preferred input: the colour capture to both, which ours
//    makes grey (and inverts when dark) as the app does, and the CLI reads
//    in colour;
// and two ways:
//  - whole process against whole process: ours a new process per run that
//    decodes the file, starts an engine, recognizes and exits, as the CLI
//    does;
//  - our engine kept running (as in the app, started once) against the CLI
//    less its start-up, taken as its time on a small blank picture.
//    The CLI's start is timed as its page is, 3 times a round among the
//    round's other runs, and the median of those runs is taken from the
//    median of its page runs, in wall time and in CPU time (user + system,
//    of the whole process; ours: of the kept process over the recognition,
//    from the file's decoding to the lines). Each round's ratio (its page
//    run less that median start) is given too, to show the spread.
// Peaks are whole-process peaks (the kernel's high-water mark of resident
// memory) on both sides; the kept engine's process also holds Qt.
// Rounds interleaved, each starting with another contestant, 9 of each
// (QUIBRA_BENCH_ROUNDS), medians with their [min-max]; a CLI run that fails
// or prints nothing is reported, not timed. Every process runs on the same
// cores (QUIBRA_BENCH_CPUS, "6,7" or one core, "7"). QUIBRA_BENCH_BASELINE=
// <another build's quibra> adds a kept engine with that build's recognizer
// plugin to every round, and says whether it read the same text as ours.
// Ours is handed the decoded image to keep no copy, as the vault does with
// a capture it read for recognition.
// Word accuracy is the share of the page's words found (each found once), so
// both sides are scored against the page's own text. The page is drawn in a
// light theme and in a dark one. QUIBRA_BENCH_QUICK=1: the grey input only,
// the dark page at 1080p only. A contestant is an input form with "/N" for
// N engines reading bands of the page side by side (one without it, as the
// app reads). The full run adds "grey/2".
//
//   bench_ocr_pages                 needs chromium and tesseract
//   bench_ocr_pages --write-pages DIR   only draws the pages (and their words,
//                                       and each page as the engine reads it)

#include "common/BenchCpus.h"
#include "common/BenchRow.h"
#include "common/WholeProcess.h"
#include "platform/ocr/OcrEngine.h"
#include "platform/ocr/OcrInputImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Rounds a row (QUIBRA_BENCH_ROUNDS sets another count).
constexpr int kRounds = 9;
// Runs of the CLI on the small blank picture in each round, among the
// round's other runs: its start-up is subtracted from each page run, so it
// is timed as often as the page is and its median is steadier.
constexpr int kBlankRunsPerRound = 3;
// A run that failed, in a table of one value per round.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

const QStringList kVocabulary = {
    "invoice",  "project", "review",   "meeting",  "schedule", "report",   "customer", "budget",   "update",
    "release",  "design",  "feedback", "summary",  "quarter",  "planning", "account",  "shipping", "weekly",
    "draft",    "changes", "server",   "notes",    "timeline", "results",  "support",  "order",    "payment",
    "delivery", "profile", "settings", "security", "storage",  "download", "archive",  "contact",  "library",
    "travel",   "market",  "network",  "history",  "request",  "approved", "pending",  "overdue",  "monthly"};

QString words(QRandomGenerator &rng, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << kVocabulary[rng.bounded(kVocabulary.size())];
    return out.join(' ');
}

// A page and the words it shows.
struct Page {
    QString html;
    QStringList truth;
};

// The page in a light theme or in a dark one (light text on dark grey, as in
// a dark desktop or editor theme).
Page makePage(quint32 seed, bool dark) {
    QRandomGenerator rng(seed);
    QStringList truth;
    auto text = [&](int count) {
        const QString t = words(rng, count);
        truth << t.split(' ');
        return t;
    };
    QString html = QStringLiteral(
        "<!doctype html><html><head><style>"
        "body{margin:0;font-family:'DejaVu Sans',sans-serif;color:#222;background:#fff}"
        "header{background:#1f4e8c;color:#fff;padding:14px 24px;font-size:20px}"
        "nav{position:absolute;top:56px;left:0;width:230px;bottom:0;background:#f0f2f5;padding:16px;font-size:14px}"
        "nav div{padding:7px 0;color:#444}"
        "main{margin-left:270px;padding:18px 30px;font-size:15px;line-height:1.5;columns:2;column-gap:40px}"
        "h1{font-size:26px;column-span:all;margin:4px 0 12px}"
        ".btn{display:inline-block;background:#2e7d32;color:#fff;padding:6px 14px;border-radius:5px;margin:4px}"
        ".alt{background:#e3ecf7;color:#1f4e8c}"
        "table{border-collapse:collapse;margin:10px 0}td{border:1px solid #ccc;padding:4px 10px}"
        "small{color:#888;font-size:12px}");
    if (dark) {
        html += QStringLiteral(
            "body{color:#d4d4d4;background:#1e1e1e}header{background:#333842}nav{background:#252526}"
            "nav div{color:#c8c8c8}.alt{background:#264f78;color:#fff}td{border-color:#444}small{color:#999}");
    }
    html += QStringLiteral("</style></head><body>");
    html += QStringLiteral("<header>%1</header><nav>").arg(text(4));
    for (int i = 0; i < 14; ++i) html += QStringLiteral("<div>%1</div>").arg(text(1 + int(rng.bounded(2))));
    html += QStringLiteral("</nav><main><h1>%1</h1>").arg(text(3));
    for (int p = 0; p < 6; ++p) html += QStringLiteral("<p>%1</p>").arg(text(38));
    html +=
        QStringLiteral("<p><span class=btn>%1</span><span class='btn alt'>%2</span></p><table>").arg(text(1), text(1));
    for (int r = 0; r < 4; ++r)
        html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td></tr>").arg(text(1), text(2), text(1));
    html += QStringLiteral("</table><p><small>%1</small></p></main></body></html>").arg(text(10));
    return {html, truth};
}

QStringList tokens(const QString &text) {
    QStringList out;
    for (const QString &w : text.toLower().split(QRegularExpression(QStringLiteral("[^a-z0-9]+")), Qt::SkipEmptyParts))
        out << w;
    return out;
}

// Share of the page's words found, each recognized word used once.
double wordAccuracy(const QStringList &truth, const QString &recognized) {
    QHash<QString, int> found;
    for (const QString &w : tokens(recognized)) ++found[w];
    int hits = 0;
    for (const QString &w : truth) {
        int &left = found[w];
        if (left > 0) {
            --left;
            ++hits;
        }
    }
    return truth.isEmpty() ? 0 : double(hits) / truth.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double statusMiB(const char *field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').at(0).toDouble() / 1024;
    return -1;
}

// How many engines read a contestant's bands: "grey" one, "grey/2" two.
int bandsOf(const QString &form) {
    return std::max(1, form.section(u'/', 1, 1).toInt());
}

// The engine's settings a contestant stands for ("colour", "grey" or
// "binarised", with "/N" for N bands read side by side).
OcrEngine::Config configOf(const QString &form) {
    const QString input = form.section(u'/', 0, 0);
    OcrEngine::Config config;
    config.input = input == QLatin1String("colour") ? OcrEngine::InputForm::colour
                   : input == QLatin1String("grey") ? OcrEngine::InputForm::grey
                                                    : OcrEngine::InputForm::binarised;
    config.bands = bandsOf(form);
    return config;
}

double cpuMs(const rusage &usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The child: one engine, one recognition per line read from stdin; prints
// the time and writes the text to `out`; at the end its memory.
int engineChild(const QString &png, const QString &form, double dpr, const QString &out) {
    const double before = statusMiB("VmHWM:");
    const OcrEngine::Config config = configOf(form);
    QElapsedTimer start;
    start.start();
    const auto engine = OcrEngine::create(config);
    if (!engine) return 1;
    std::printf("start %.1f\n", start.nsecsElapsed() / 1e6);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        QElapsedTimer timer;
        rusage cpuBefore{}, cpuAfter{};
        getrusage(RUSAGE_SELF, &cpuBefore);
        timer.start();
        QImage image(png);  // decoding is part of the work, as for the CLI
        image.setDevicePixelRatio(dpr);
        // Handed over as the vault does with an image it read for this.
        const OcrResult result = engine->recognize(std::move(image));
        const double ms = timer.nsecsElapsed() / 1e6;
        getrusage(RUSAGE_SELF, &cpuAfter);
        QFile file(out);
        if (!result.ok() || !file.open(QIODevice::WriteOnly)) return 1;
        for (const OcrLine &l : result.lines) file.write(l.text.toUtf8() + '\n');
        file.close();  // whole before the parent, told below, reads it
        std::printf("ms %.1f %.1f\n", ms, cpuMs(cpuAfter) - cpuMs(cpuBefore));
        std::fflush(stdout);
    }
    std::printf("peak %.1f %.1f\n", statusMiB("VmHWM:") - before, statusMiB("VmHWM:"));
    return 0;
}

// The child of a one-shot run: the same work as one tesseract CLI run
// (decode the file, start an engine, recognize, write the text, exit).
int oneShotChild(const QString &png, const QString &form, double dpr, const QString &out) {
    const OcrEngine::Config config = configOf(form);
    QImage image(png);
    image.setDevicePixelRatio(dpr);
    const auto engine = OcrEngine::create(config);
    if (!engine) return 1;
    const OcrResult result = engine->recognize(std::move(image));
    QFile file(out);
    if (!result.ok() || !file.open(QIODevice::WriteOnly)) return 1;
    for (const OcrLine &l : result.lines) file.write(l.text.toUtf8() + '\n');
    return 0;
}

struct CliRun {
    double ms = 0, cpuMs = 0, peakMiB = 0;
    QString text;
    bool ok = false;
};

// Runs `argv` to its end: wall time from the fork, the process's peak
// resident memory, its standard output; ok when it exited 0.
CliRun runProcess(const QList<QByteArray> &argv) {
    const WholeProcessRun whole = runWholeProcess(argv);
    CliRun run;
    run.ms = whole.ms;
    run.cpuMs = whole.cpuMs;
    run.peakMiB = whole.peakMiB;
    run.text = QString::fromUtf8(whole.output);
    run.ok = whole.ok;
    return run;
}

// The tesseract CLI on `png`; a run that printed no text counts as failed.
CliRun runCli(const QString &png, int dpi) {
    CliRun run = runProcess(
        {"tesseract", QFile::encodeName(png), "stdout", "--oem", "1", "--psm", "3", "--dpi", QByteArray::number(dpi)});
    run.ok = run.ok && !run.text.trimmed().isEmpty();
    return run;
}

// The values of runs that did not fail.
std::vector<double> present(const std::vector<double> &values) {
    std::vector<double> out;
    for (const double v : values)
        if (!std::isnan(v)) out.push_back(v);
    return out;
}

struct Spread {
    double median = -1, min = -1, max = -1;
};

Spread spreadOf(std::vector<double> values) {
    values = present(values);
    if (values.empty()) return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {medianOf(values), *low, *high};
}

// "median [min-max]" in whole milliseconds.
std::string spreadText(const std::vector<double> &values) {
    const Spread s = spreadOf(values);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f [%.0f-%.0f]", s.median, s.min, s.max);
    return text;
}

// Each round's ratio of ours to the CLI's page run less the CLI's start
// (the median over every round; 0 compares two kept engines), and their
// spread.
Spread roundRatios(const std::vector<double> &ours, const std::vector<double> &cli, double cliStart) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < cli.size(); ++i) {
        if (std::isnan(ours[i]) || std::isnan(cli[i]) || cli[i] - cliStart <= 0) continue;
        ratios.push_back(ours[i] / (cli[i] - cliStart));
    }
    return spreadOf(ratios);
}

// How a kept engine's process ended: its growth of peak memory over its
// start, its peak, and whether it exited 0.
struct OcrEngineChildEnd {
    double peakGrowthMiB = -1, peakMiB = -1;
    bool ok = false;
};

// One engine kept running in a child process (`--child`), as the app keeps
// one: started once, then one recognition of the page each take(), its text
// written to `textFile`.
class KeptEngine {
public:
    KeptEngine(QString program, QStringList arguments, QString textFile)
        : m_program(std::move(program)), m_arguments(std::move(arguments)), m_textFile(std::move(textFile)) {}

    // Starts the child and waits for its engine's start.
    bool start() {
        m_process.start(m_program, m_arguments);
        if (!m_process.waitForReadyRead(60000)) return false;
        m_startMs = m_process.readLine().trimmed().mid(6).toDouble();
        return true;
    }

    // One recognition: its wall and CPU time; false when the child failed.
    bool take(double *ms, double *cpuMs) {
        m_process.write("go\n");
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(120000)) return false;
        }
        const QByteArray reply = m_process.readLine().trimmed();
        if (!reply.startsWith("ms ")) return false;
        const QList<QByteArray> times = reply.mid(3).split(' ');
        *ms = times.value(0).toDouble();
        *cpuMs = times.value(1).toDouble();
        QFile text(m_textFile);
        if (text.open(QIODevice::ReadOnly)) m_text = QString::fromUtf8(text.readAll());
        return true;
    }

    OcrEngineChildEnd finish() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(60000);
        const QList<QByteArray> peak = m_process.readAll().trimmed().split(' ');
        OcrEngineChildEnd end;
        end.peakGrowthMiB = peak.value(1).toDouble();
        end.peakMiB = peak.value(2).toDouble();
        end.ok = m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
        return end;
    }

    double startMs() const { return m_startMs; }
    // The text of the last recognition.
    const QString &text() const { return m_text; }

private:
    QString m_program;
    QStringList m_arguments;
    QString m_textFile;
    QProcess m_process;
    double m_startMs = 0;
    QString m_text;
};

bool renderPage(const QString &html, const QString &png, int scale) {
    QProcess chromium;
    chromium.start(QStringLiteral("chromium"),
                   {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                    QStringLiteral("--hide-scrollbars"), QStringLiteral("--window-size=1920,1080"),
                    QStringLiteral("--force-device-scale-factor=%1").arg(scale),
                    QStringLiteral("--screenshot=%1").arg(png), QUrl::fromLocalFile(html).toString()});
    if (!chromium.waitForFinished(60000)) return false;
    const QImage image(png);
    return image.size() == QSize(1920 * scale, 1080 * scale);
}

// One drawn page: its label in the table, its file, its device scale and
// the words it shows.
struct Shot {
    QString label;
    QString png;
    int scale = 1;
    QStringList truth;
};

// The light page at 1080p and 4K, the dark one at 1080p (and at 4K unless
// `quick`), drawn into `dir`; empty when chromium failed.
std::vector<Shot> drawPages(const QString &dir, bool quick) {
    std::vector<Shot> shots;
    for (const bool dark : {false, true}) {
        const Page page = makePage(7, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QString html = QDir(dir).filePath(theme + QStringLiteral(".html"));
        QFile file(html);
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(page.html.toUtf8());
        file.close();
        for (const int scale : {1, 2}) {
            if (dark && quick && scale == 2) continue;
            const QString size = scale == 1 ? QStringLiteral("1080p") : QStringLiteral("4K");
            const QString png = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(theme, size));
            if (!renderPage(html, png, scale)) {
                std::printf("chromium did not draw the %s page at scale %d\n", qPrintable(theme), scale);
                return {};
            }
            QFile truth(QDir(dir).filePath(QStringLiteral("%1-%2.txt").arg(theme, size)));
            if (truth.open(QIODevice::WriteOnly)) truth.write(page.truth.join(' ').toUtf8() + '\n');
            shots.push_back({dark ? size + QStringLiteral(" dark") : size, png, scale, page.truth});
        }
    }
    return shots;
}

// Writes to `png` the page as the engine in `form` reads it, which reading
// again leaves as it is: made grey (or as the form says) and, where the
// capture's resolution is above the engine's, scaled to the engine's (a 4K
// page at scale 2 is read at 128 ppi, not 192); `fileScale` is the file's
// device scale then.
bool writeEngineInput(const Shot &shot, const QString &form, const QString &png, double *fileScale) {
    const OcrEngine::Config config = configOf(form);
    QImage read = OcrInputImage::prepare(QImage(shot.png), config.input);
    const int ppi = 96 * shot.scale;
    *fileScale = shot.scale;
    if (config.maximumPpi > 0 && config.input != OcrEngine::InputForm::binarised && ppi * 4 > config.maximumPpi * 5) {
        const double factor = double(config.maximumPpi) / ppi;
        read = OcrInputImage::scaledDown(std::move(read),
                                         QSize(qRound(read.width() * factor), qRound(read.height() * factor)));
        *fileScale = config.maximumPpi / 96.0;
    }
    return read.save(png);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("OMP_THREAD_LIMIT", "1");
    // The children decode, recognize and write text, as the CLI does: no
    // display connection, fonts or platform plugin of a GUI application.
    if (argc >= 6 && (qstrcmp(argv[1], "--child") == 0 || qstrcmp(argv[1], "--one-shot") == 0)) {
        QCoreApplication child(argc, argv);
        const QStringList args = child.arguments().mid(1);
        const auto run = args.value(0) == QLatin1String("--child") ? engineChild : oneShotChild;
        return run(args.value(1), args.value(2), args.value(3).toDouble(), args.value(4));
    }
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // QUIBRA_BENCH_QUICK=1: only the grey input the app hands the engine,
    // and the dark page at 1080p only.
    const bool quick = qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1;
    // QUIBRA_BENCH_FORMS="grey,grey/2" names the contestants instead.
    const QString chosenForms = qEnvironmentVariable("QUIBRA_BENCH_FORMS");
    const QStringList forms = !chosenForms.isEmpty() ? chosenForms.split(u',')
                              : quick                ? QStringList{QStringLiteral("grey")}
                                                     : QStringList{QStringLiteral("colour"), QStringLiteral("grey"),
                                                    QStringLiteral("binarised"), QStringLiteral("grey/2")};

    const int rounds = qEnvironmentVariableIsSet("QUIBRA_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS"))
                           : kRounds;

    QTemporaryDir dir;
    // QUIBRA_BENCH_BASELINE=<another build's quibra>: that build's recognizer
    // plugin (plugins/ beside it) read by a kept engine of its own in the same
    // rounds. This program is copied beside a link to those plugins, where the
    // engine looks for its plugin first.
    QString baselineChild;
    if (const QString baseline = qEnvironmentVariable("QUIBRA_BENCH_BASELINE"); !baseline.isEmpty()) {
        const QString plugins = QFileInfo(baseline).absoluteDir().filePath(QStringLiteral("plugins"));
        const QString home = dir.filePath(QStringLiteral("baseline"));
        baselineChild = QDir(home).filePath(QFileInfo(app.applicationFilePath()).fileName());
        if (!QDir().mkpath(home) || !QFile::copy(app.applicationFilePath(), baselineChild) ||
            !QFile::link(plugins, QDir(home).filePath(QStringLiteral("plugins")))) {
            std::printf("could not set up the baseline's engine from %s\n", qPrintable(plugins));
            return 1;
        }
    }
    // `--write-pages DIR`: draw the pages into DIR (with each page's words
    // in a .txt beside it) for trying settings by hand, and stop.
    const bool writeOnly = args.value(0) == QLatin1String("--write-pages");
    const QString pageDir = writeOnly ? args.value(1) : dir.path();
    const std::vector<Shot> shots = drawPages(pageDir, quick);
    if (shots.empty()) return 1;
    if (writeOnly) {
        // And each page as the app's engine reads it (grey), for the
        // tesseract CLI or a profiler.
        for (const Shot &shot : shots) {
            double fileScale = 1;
            const QString grey = QString(shot.png).replace(QStringLiteral(".png"), QStringLiteral("-grey.png"));
            if (!writeEngineInput(shot, QStringLiteral("grey"), grey, &fileScale)) return 1;
            std::printf("%s: read at %d ppi\n", qPrintable(grey), qRound(96 * fileScale));
        }
        return 0;
    }
    // Every process of the bench runs on the same two cores: a contestant
    // that reads with two engines meets a CLI allowed the same two. The CLI
    // keeps OMP_THREAD_LIMIT=1 then too, its fastest setting: its OpenMP
    // threads spin-wait, and with two allowed on two busy cores a 1080p page
    // took it 55 s instead of 2.4 s.
    const QByteArray cpus = benchCpus().toLatin1();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QByteArray &cpu : cpus.split(',')) CPU_SET(cpu.toInt(), &set);
    sched_setaffinity(0, sizeof set, &set);
    std::printf(
        "medians of %d interleaved rounds, every process on cpus %s; OMP_THREAD_LIMIT=1 for both (\"/N\": "
        "ours reads N bands on N threads); \"same\": one file, as our engine reads it, to both; \"pref\": the "
        "colour capture to both; the CLI's start: the median of %d runs a round on a small blank picture%s\n",
        rounds, cpus.constData(), kBlankRunsPerRound,
        baselineChild.isEmpty() ? "" : "; the baseline's plugin kept in an engine of its own in the same rounds");
    std::printf("| %-16s | %-9s | %9s | %9s | %6s | %8s | %13s | %9s |\n", "page", "ours", "ours ms", "CLI ms", "ratio",
                "accuracy", "CLI accuracy", "peak MiB");
    int status = 0;
    for (const Shot &shot : shots) {
        const int scale = shot.scale;
        const Page page{QString(), shot.truth};
        // A small blank picture: the CLI's start-up (process, engine, its
        // language data) with nothing to decode or analyse. A blank page of
        // the full size is no good: its page analysis takes seconds at 4K.
        const QString blank = dir.filePath(QStringLiteral("blank-%1.png").arg(scale));
        {
            QImage white(QSize(64, 64), QImage::Format_RGB32);
            white.fill(Qt::white);
            white.save(blank);
        }
        const QString &label = shot.label;
        const QByteArray dpi = QByteArray::number(96 * scale);
        for (const QString &form : forms)
            for (const bool sameFile : {true, false}) {
                // The same file to both: the page as this form of our engine
                // reads it, which reading again leaves as it is: made grey
                // (or as the form says) and, where the capture's resolution
                // is above the engine's, scaled to the engine's (a 4K page at
                // scale 2 is read at 128 ppi, not 192), so that both sides
                // read the same pixels at the same resolution.
                const QString png =
                    sameFile ? dir.filePath(QStringLiteral("same-%1.png").arg(QString(form).replace(u'/', u'-')))
                             : shot.png;
                double fileScale = scale;
                if (sameFile && !writeEngineInput(shot, form, png, &fileScale)) {
                    std::printf("could not write %s\n", qPrintable(png));
                    return 1;
                }
                const QString out = dir.filePath(QStringLiteral("ours.txt"));
                const QString baseOut = dir.filePath(QStringLiteral("baseline.txt"));
                const QString oneShotOut = dir.filePath(QStringLiteral("one-shot.txt"));
                const QStringList childArgs{QStringLiteral("--child"), png, form, QString::number(fileScale)};
                KeptEngine ours(app.applicationFilePath(), childArgs + QStringList{out}, out);
                if (!ours.start()) return 1;
                std::unique_ptr<KeptEngine> base;
                if (!baselineChild.isEmpty()) {
                    base = std::make_unique<KeptEngine>(baselineChild, childArgs + QStringList{baseOut}, baseOut);
                    if (!base->start()) return 1;
                }
                // Per round, so that a round's ratio pairs the runs made
                // side by side; NaN where a run failed.
                std::vector<double> cli(rounds, kMissing), cliCpu(rounds, kMissing), kept(rounds, kMissing),
                    keptCpu(rounds, kMissing), baseKept(rounds, kMissing), baseKeptCpu(rounds, kMissing);
                std::vector<double> oneShot, oneShotPeak, cliPeak, cliBlank, cliBlankCpu;
                double oneShotAccuracy = 0, cliAccuracy = 0;
                int cliFailures = 0, oursFailures = 0;
                int round = 0;
                std::vector<std::function<bool()>> steps = {
                    [&] {
                        const CliRun c = runCli(png, qRound(96 * fileScale));
                        if (!c.ok) {
                            ++cliFailures;  // reported, never timed
                            return true;
                        }
                        cli[size_t(round)] = c.ms;
                        cliCpu[size_t(round)] = c.cpuMs;
                        cliPeak.push_back(c.peakMiB);
                        cliAccuracy = wordAccuracy(page.truth, c.text);
                        return true;
                    },
                    [&] {
                        const CliRun o = runProcess({QFile::encodeName(app.applicationFilePath()), "--one-shot",
                                                     QFile::encodeName(png), form.toUtf8(),
                                                     QByteArray::number(fileScale), QFile::encodeName(oneShotOut)});
                        QFile text(oneShotOut);
                        if (!o.ok || !text.open(QIODevice::ReadOnly)) {
                            ++oursFailures;
                            return true;
                        }
                        oneShot.push_back(o.ms);
                        oneShotPeak.push_back(o.peakMiB);
                        oneShotAccuracy = wordAccuracy(page.truth, QString::fromUtf8(text.readAll()));
                        return true;
                    },
                    [&] { return ours.take(&kept[size_t(round)], &keptCpu[size_t(round)]); },
                };
                if (base)
                    steps.push_back([&] { return base->take(&baseKept[size_t(round)], &baseKeptCpu[size_t(round)]); });
                // The CLI's start-up, timed as often as its page, and among
                // the other runs of the round rather than after them.
                for (int k = 0; k < kBlankRunsPerRound; ++k) {
                    steps.push_back([&] {
                        const CliRun b = runProcess({"tesseract", QFile::encodeName(blank), "stdout", "--oem", "1",
                                                     "--psm", "3", "--dpi", dpi});
                        if (b.ok) {
                            cliBlank.push_back(b.ms);
                            cliBlankCpu.push_back(b.cpuMs);
                        }
                        return true;
                    });
                }
                for (round = 0; round < rounds; ++round) {
                    // Each round starts with another contestant.
                    for (size_t k = 0; k < steps.size(); ++k) {
                        if (!steps[(k + size_t(round)) % steps.size()]()) return 1;
                    }
                }
                const OcrEngineChildEnd oursEnd = ours.finish();
                const OcrEngineChildEnd baseEnd = base ? base->finish() : OcrEngineChildEnd{};
                const double accuracy = wordAccuracy(page.truth, ours.text());
                // The CLI less its start: the median of its runs on the page
                // less the median of its runs on the small blank picture, the
                // same for wall and CPU time. Each round's ratio takes that
                // round's page runs less the same median start.
                const double cliStart = median(cliBlank), cliStartCpu = median(cliBlankCpu);
                const double cliMs = cliFailures ? -1 : medianOf(present(cli));
                const double cliRecognition = cliMs > 0 && cliStart > 0 ? cliMs - cliStart : -1;
                const double cliRecognitionCpu =
                    cliFailures || cliStartCpu <= 0 ? -1 : medianOf(present(cliCpu)) - cliStartCpu;
                const Spread wallRatios = roundRatios(kept, cli, cliStart);
                const Spread cpuRatios = roundRatios(keptCpu, cliCpu, cliStartCpu);
                const double keptMs = medianOf(present(kept)), keptCpuMs = medianOf(present(keptCpu));
                const double oneShotMs = oursFailures ? -1 : median(oneShot);
                std::printf("| %-16s | %-9s | %9.0f | %9.0f | %6.2f | %7.1f%% | %12.1f%% | %4.0f/%4.0f (CLI %.0f) |\n",
                            qPrintable(label + (sameFile ? QStringLiteral(" same") : QStringLiteral(" pref"))),
                            qPrintable(form), keptMs, cliRecognition, ratioOf(keptMs, cliRecognition), accuracy * 100,
                            cliAccuracy * 100, oursEnd.peakGrowthMiB, oursEnd.peakMiB, median(cliPeak));
                std::printf("  %d rounds; median [min-max] of each side's runs:\n", rounds);
                std::printf("    wall ms: ours %s; CLI page %s; CLI start %s (%zu runs); CLI less its start %.0f\n",
                            spreadText(kept).c_str(), spreadText(cli).c_str(), spreadText(cliBlank).c_str(),
                            cliBlank.size(), cliRecognition);
                std::printf("    CPU ms (user+sys): ours %s; CLI page %s; CLI start %s; CLI less its start %.0f\n",
                            spreadText(keptCpu).c_str(), spreadText(cliCpu).c_str(), spreadText(cliBlankCpu).c_str(),
                            cliRecognitionCpu);
                std::printf(
                    "    ours / CLI less its start: wall %.2f (rounds %.2f [%.2f-%.2f]), CPU %.2f (rounds %.2f "
                    "[%.2f-%.2f])\n",
                    ratioOf(keptMs, cliRecognition), wallRatios.median, wallRatios.min, wallRatios.max,
                    ratioOf(keptCpuMs, cliRecognitionCpu), cpuRatios.median, cpuRatios.min, cpuRatios.max);
                if (base) {
                    const double baseMs = medianOf(present(baseKept)), baseCpuMs = medianOf(present(baseKeptCpu));
                    const Spread cpuRounds = roundRatios(keptCpu, baseKeptCpu, 0);
                    std::printf(
                        "    baseline kept: wall %s, CPU %s, %.1f%% words, text %s ours; this build / baseline: wall "
                        "%.2f, CPU %.2f (rounds %.2f [%.2f-%.2f])\n",
                        spreadText(baseKept).c_str(), spreadText(baseKeptCpu).c_str(),
                        wordAccuracy(page.truth, base->text()) * 100,
                        base->text() == ours.text() ? "the same as" : "DIFFERS from", ratioOf(keptMs, baseMs),
                        ratioOf(keptCpuMs, baseCpuMs), cpuRounds.median, cpuRounds.min, cpuRounds.max);
                }
                std::printf(
                    "  our engine's one-time start %.0f ms; whole process (start, recognize, exit) %.0f ms, peak %.0f "
                    "MiB, %.0f%% words%s%s\n",
                    ours.startMs(), oneShotMs, median(oneShotPeak), oneShotAccuracy * 100,
                    cliFailures
                        ? qPrintable(QStringLiteral("; tesseract FAILED %1 of %2 runs").arg(cliFailures).arg(rounds))
                        : "",
                    oursFailures
                        ? qPrintable(QStringLiteral("; ours FAILED %1 of %2 runs").arg(oursFailures).arg(rounds))
                        : "");
                const auto cell = [](double ms, double words, double mib) {
                    if (ms < 0) return std::string("failed");
                    char text[80];
                    std::snprintf(text, sizeof text, "%.0f ms, %.0f%% words, %.0f MB", ms, words * 100, mib);
                    return std::string(text);
                };
                const QString input = sameFile ? QStringLiteral("%1 file to both (as our engine reads it)").arg(form)
                                               : QStringLiteral("colour capture to both (ours reads it %1)").arg(form);
                const std::string measure = QStringLiteral("OCR %1, %2, ").arg(label, input).toStdString();
                // Both whole processes: decode, start an engine, recognize, exit.
                benchRow(measure + "whole process vs tesseract CLI",
                         cell(oneShotMs, oneShotAccuracy, median(oneShotPeak)),
                         cell(cliMs, cliAccuracy, median(cliPeak)), ratioOf(oneShotMs, cliMs));
                // As in the app, the engine already running: against the CLI less
                // its own start-up (its time on a small blank picture), in wall
                // time and in CPU time. Peaks of both whole processes.
                benchRow(measure + "engine kept (app) vs tesseract CLI less its start",
                         cell(keptMs, accuracy, oursEnd.peakMiB), cell(cliRecognition, cliAccuracy, median(cliPeak)),
                         ratioOf(keptMs, cliRecognition));
                benchRow(measure + "engine kept (app) CPU vs tesseract CLI CPU less its start",
                         cell(keptCpuMs, accuracy, oursEnd.peakMiB),
                         cell(cliRecognitionCpu, cliAccuracy, median(cliPeak)), ratioOf(keptCpuMs, cliRecognitionCpu));
                if (base) {
                    benchRow(
                        measure + "engine kept CPU, this build vs the baseline's",
                        cell(keptCpuMs, accuracy, oursEnd.peakMiB),
                        cell(medianOf(present(baseKeptCpu)), wordAccuracy(page.truth, base->text()), baseEnd.peakMiB),
                        ratioOf(keptCpuMs, medianOf(present(baseKeptCpu))));
                }
                std::fflush(stdout);
                if (!oursEnd.ok || (base && !baseEnd.ok) || cliFailures || oursFailures) status = 1;
            }
    }
    return status;
}
