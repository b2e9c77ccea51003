// Benchmark of the stitcher on real web pages: documentation pages rendered by
// headless Chromium (make_page_corpus.py builds the corpus on demand), each
// stitched by `quibra-stitch` in manual mode and in automatic mode with the
// true scroll steps as the commanded distances, the way a user runs the tool.
// Reports, per mode, kind of page (plain, fixed header, fixed header and
// footer) and scale: pixel-exact results over all cases, wrong seams reported
// as certain, seams marked uncertain, runs without an image, the mean number of
// wrong rows per case and the stitch time per frame; for the long stitches
// also the peak memory of the process against the size of its frames.
//
//   bench_scroll_pages [--corpus DIR] [--stitcher PATH] [--only N[,N…]] [--repeat N] [--list-failures]
//
// --stitcher runs another build of the tool over the same corpus (figures
// before and after a change). The long stitches run --repeat times (3 by
// default) and keep the fastest run: on a busy machine one run's time says
// more about the neighbours than about the stitcher.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Case {
    QString dir;
    QString kind;
    int scale = 1;
    bool isLong = false;
    bool scrolled = false;  // drawn by the browser at each position: no pixel truth
    QSize frame;
    std::vector<int> steps;
    QStringList frames;
};

struct Run {
    int exitCode = -1;
    QString out, err;
    long peakKb = 0;
    double wallMs = 0;
};

struct Score {
    bool stitched = false;
    bool exact = false;
    int wrongRows = 0;
    int wrongCertain = 0;
    int wrongCuts = 0;
    int uncertain = 0;
    int seams = 0;
    double stitchMs = 0;
    double cpuMs = -1;  // the tool's own CPU time for the stitch (−1: not reported)
    int frames = 0;
    long peakKb = 0;
    QString note;
};

QString readAll(int fd) {
    QByteArray data;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, int(n));
    return QString::fromUtf8(data);
}

// Runs the tool with its output in files, and takes the child's peak memory
// from wait4().
Run runTool(const QString &tool, const QStringList &args, const QString &scratch) {
    Run r;
    const QByteArray outPath = QFile::encodeName(scratch + QStringLiteral("/stdout"));
    const QByteArray errPath = QFile::encodeName(scratch + QStringLiteral("/stderr"));
    std::vector<QByteArray> argv8{QFile::encodeName(tool)};
    for (const QString &a : args) argv8.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : argv8) argv.push_back(a.data());
    argv.push_back(nullptr);
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (o < 0 || e < 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    r.wallMs = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKb = usage.ru_maxrss;
    for (auto [path, text] : {std::pair{outPath, &r.out}, std::pair{errPath, &r.err}}) {
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd >= 0) {
            *text = readAll(fd);
            ::close(fd);
        }
    }
    return r;
}

std::vector<Case> loadCorpus(const QString &root) {
    std::vector<Case> cases;
    const QStringList dirs = QDir(root).entryList({QStringLiteral("case-*")}, QDir::Dirs, QDir::Name);
    for (const QString &name : dirs) {
        const QString dir = root + QLatin1Char('/') + name;
        QFile f(dir + QStringLiteral("/case.json"));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        Case c;
        c.dir = dir;
        c.kind = o.value(QStringLiteral("kind")).toString();
        c.scale = o.value(QStringLiteral("scale")).toInt(1);
        c.isLong = o.value(QStringLiteral("long")).toBool();
        c.scrolled = o.value(QStringLiteral("scrolled")).toBool();
        const QJsonArray px = o.value(QStringLiteral("frame_px")).toArray();
        c.frame = QSize(px.at(0).toInt(), px.at(1).toInt());
        for (const QJsonValue &v : o.value(QStringLiteral("steps")).toArray()) c.steps.push_back(v.toInt());
        for (const QString &fr : QDir(dir).entryList({QStringLiteral("frame-*.png")}, QDir::Files, QDir::Name))
            c.frames << dir + QLatin1Char('/') + fr;
        if (c.frames.size() == int(c.steps.size()) + 1) cases.push_back(c);
    }
    return cases;
}

// Rows of the result that are not the truth's row at the same place, plus
// the rows one has more than the other.
int wrongRows(const QImage &outImage, const QImage &truthImage) {
    const QImage a = outImage.convertToFormat(QImage::Format_RGB32);
    const QImage b = truthImage.convertToFormat(QImage::Format_RGB32);
    if (a.width() != b.width()) return b.height();
    const int h = std::min(a.height(), b.height());
    int wrong = std::abs(a.height() - b.height());
    for (int y = 0; y < h; ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0) ++wrong;
    return wrong;
}

Score score(const Case &c, bool automatic, const QString &tool, const QString &scratch) {
    QStringList args = c.frames;
    const QString out = scratch + QStringLiteral("/out.png");
    QFile::remove(out);
    args << QStringLiteral("-o") << out << QStringLiteral("--scale") << QString::number(c.scale);
    if (automatic) {
        QStringList steps;
        for (int s : c.steps) steps << QString::number(s);
        args << QStringLiteral("--mode") << QStringLiteral("auto") << QStringLiteral("--commanded")
             << steps.join(QLatin1Char(','));
    } else {
        args << QStringLiteral("--mode") << QStringLiteral("manual");
    }
    const Run r = runTool(tool, args, scratch);
    Score s;
    s.frames = int(c.frames.size());
    s.peakKb = r.peakKb;
    const QImage truth = c.scrolled ? QImage() : QImage(c.dir + QStringLiteral("/truth.png"));
    if (truth.isNull() && !c.scrolled) {
        s.note = QStringLiteral("the truth image cannot be read");
        return s;
    }
    if (r.exitCode != 0 || !QFile::exists(out)) {
        s.wrongRows = c.scrolled ? 0 : truth.height();
        s.note = QStringLiteral("exit %1: %2").arg(r.exitCode).arg(r.err.trimmed().left(120));
        // The seams are not printed on a refusal; count what the log says.
        return s;
    }
    s.stitched = true;
    static const QRegularExpression seamLine(
        QStringLiteral(
            R"(^seam (\d+): offset (-?\d+), overlap (-?\d+), cut (\d+), rows (\d+), score ([^,]+), (certain|uncertain))"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression summary(QStringLiteral(
        R"(stitched \d+ frames into \d+×\d+ px \(header (\d+) px, footer (\d+) px.*, ([\d.]+) ms(?: \(([\d.]+) ms CPU\))?)"));
    const auto sm = summary.match(r.out);
    const int header = sm.hasMatch() ? sm.captured(1).toInt() : 0;
    const int footer = sm.hasMatch() ? sm.captured(2).toInt() : 0;
    s.stitchMs = sm.hasMatch() ? sm.captured(3).toDouble() : r.wallMs;
    s.cpuMs = sm.hasMatch() && !sm.captured(4).isEmpty() ? sm.captured(4).toDouble() : -1;
    auto it = seamLine.globalMatch(r.out);
    while (it.hasNext()) {
        const auto m = it.next();
        const int i = m.captured(1).toInt();
        const int cut = m.captured(4).toInt();
        const bool certain = m.captured(7) == QLatin1String("certain");
        ++s.seams;
        if (!certain) ++s.uncertain;
        if (i >= 1 && i <= int(c.steps.size())) {
            const int trueCut = c.frame.height() - footer - c.steps[size_t(i - 1)];
            // A step past the band between the bars (a page's own sticky bar in
            // frames the browser drew) leaves nothing to match: that seam is
            // right when it is reported uncertain.
            const bool unplaceable = c.scrolled && trueCut <= header;
            const bool wrong = unplaceable ? certain : cut != trueCut;
            if (wrong) ++s.wrongCuts;
            if (certain && wrong) ++s.wrongCertain;
        }
    }
    if (c.scrolled) {
        // No pixel truth: right when every seam is at the true travel.
        s.exact = s.wrongCuts == 0;
        return s;
    }
    const QImage image(out);
    s.wrongRows = wrongRows(image, truth);
    s.exact = s.wrongRows == 0;
    return s;
}

struct Tally {
    int total = 0, exact = 0, wrongCertain = 0, uncertain = 0, failed = 0;
    long wrongRows = 0;
    double ms = 0, cpuMs = 0;
    int frames = 0;
    bool cpuKnown = true;
    void add(const Score &s) {
        ++total;
        exact += s.exact;
        wrongCertain += s.wrongCertain;
        uncertain += s.uncertain;
        failed += !s.stitched;
        wrongRows += s.wrongRows;
        if (!s.stitched) return;  // times only of runs that made an image
        ms += s.stitchMs;
        cpuMs += s.cpuMs;
        cpuKnown = cpuKnown && s.cpuMs >= 0;
        frames += s.frames;
    }
};

void printTally(const QString &label, const Tally &t, bool rows = true) {
    std::printf("%-30s %5d/%-5d %6.1f%% %8d %10d %7d %11s %8.1f %8s\n", qPrintable(label), t.exact, t.total,
                100.0 * t.exact / std::max(1, t.total), t.wrongCertain, t.uncertain, t.failed,
                rows ? qPrintable(QString::number(double(t.wrongRows) / std::max(1, t.total), 'f', 1)) : "-",
                t.ms / std::max(1, t.frames),
                t.cpuKnown ? qPrintable(QString::number(t.cpuMs / std::max(1, t.frames), 'f', 1)) : "-");
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The truths of the long stitches are tall images.
    QImageReader::setAllocationLimit(0);
    QString corpus = QStringLiteral(QUIBRA_PAGE_CORPUS);
    QString tool = QStringLiteral(QUIBRA_STITCH_BIN);
    QList<int> only;
    bool listFailures = false;
    int repeat = 3;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--corpus") && i + 1 < args.size())
            corpus = args[++i];
        else if (args[i] == QLatin1String("--stitcher") && i + 1 < args.size())
            tool = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            for (const QString &n : args[++i].split(QLatin1Char(','))) only << n.toInt();
        } else if (args[i] == QLatin1String("--repeat") && i + 1 < args.size()) {
            repeat = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--list-failures"))
            listFailures = true;
    }

    // The corpus is built on demand (about a quarter of an hour) and kept in
    // the build folder; the script leaves a corpus with the same parameters
    // as it is.
    if (corpus == QLatin1String(QUIBRA_PAGE_CORPUS)) {
        std::printf("real-page corpus: %s (built on demand by %s)\n", qPrintable(corpus), QUIBRA_PAGE_CORPUS_SCRIPT);
        std::fflush(stdout);
        const QByteArray cmd = "/usr/bin/python3 '" + QFile::encodeName(QStringLiteral(QUIBRA_PAGE_CORPUS_SCRIPT)) +
                               "' '" + QFile::encodeName(corpus) + "' > '" + QFile::encodeName(corpus) + ".log' 2>&1";
        QDir().mkpath(corpus);
        if (std::system(cmd.constData()) != 0) {
            std::printf("real-page corpus: not built (see %s.log); skipped\n", qPrintable(corpus));
            return 0;
        }
    }
    if (!QFile::exists(corpus + QStringLiteral("/corpus.json"))) {
        std::printf("real-page corpus: none in %s\n", qPrintable(corpus));
        return 1;
    }
    std::vector<Case> cases = loadCorpus(corpus);
    if (!only.isEmpty()) {
        std::vector<Case> kept;
        for (const Case &c : cases)
            if (only.contains(QDir(c.dir).dirName().mid(5).toInt())) kept.push_back(c);
        cases = kept;
    }
    if (cases.empty()) {
        std::printf("real-page corpus: no cases in %s\n", qPrintable(corpus));
        return 1;
    }
    QTemporaryDir scratch;
    std::printf("== Real-page corpus: %zu cases in %s, stitched by %s\n", cases.size(), qPrintable(corpus),
                qPrintable(tool));
    std::map<QString, Tally> tallies, scrolledTallies;
    Tally all[2], scrolledAll[2];
    struct LongRow {
        QString name;
        QSize frame;
        int frames;
        bool automatic;
        Score s;
    };
    std::vector<LongRow> longRows;
    std::vector<QString> failures;
    for (const Case &c : cases) {
        for (const bool automatic : {false, true}) {
            Score s = score(c, automatic, tool, scratch.path());
            for (int k = 1; c.isLong && k < repeat; ++k) {
                const Score again = score(c, automatic, tool, scratch.path());
                if (again.stitchMs < s.stitchMs) s = again;
            }
            const QString mode = automatic ? QStringLiteral("auto") : QStringLiteral("manual");
            const QString name = QDir(c.dir).dirName();
            if (c.isLong) {
                longRows.push_back({name, c.frame, int(c.frames.size()), automatic, s});
            } else if (c.scrolled) {
                scrolledTallies[QStringLiteral("%1 %2 %3x").arg(mode, -7).arg(c.kind, -14).arg(c.scale)].add(s);
                scrolledAll[automatic].add(s);
            } else {
                tallies[QStringLiteral("%1 %2 %3x").arg(mode, -7).arg(c.kind, -14).arg(c.scale)].add(s);
                all[automatic].add(s);
            }
            if (!s.exact || s.wrongCertain > 0)
                failures.push_back(QStringLiteral("%1 %2 %3 %4x: %5 wrong rows, %6 wrong certain, %7 uncertain %8")
                                       .arg(name, mode, c.kind)
                                       .arg(c.scale)
                                       .arg(s.wrongRows)
                                       .arg(s.wrongCertain)
                                       .arg(s.uncertain)
                                       .arg(s.note));
        }
    }
    std::printf("%-30s %11s %7s %8s %10s %7s %11s %8s %8s\n", "mode kind scale", "exact/total", "", "wrong",
                "uncertain", "no", "mean wrong", "ms per", "CPU ms");
    std::printf("%-30s %11s %7s %8s %10s %7s %11s %8s %8s\n", "", "", "", "certain", "seams", "image", "rows/case",
                "frame", "/frame");
    for (const auto &[label, t] : tallies) printTally(label, t);
    if (all[0].total > 0) {
        printTally(QStringLiteral("manual (all)"), all[0]);
        printTally(QStringLiteral("auto (all)"), all[1]);
    }
    if (scrolledAll[0].total > 0) {
        std::printf(
            "\n== Frames the browser drew at each scroll position (sticky sidebars as they behave); no "
            "pixel truth:\n   \"exact\" counts cases with every seam at the true travel (uncertain where the "
            "step left no overlap)\n");
        for (const auto &[label, t] : scrolledTallies) printTally(label, t, false);
        printTally(QStringLiteral("manual (all)"), scrolledAll[0], false);
        printTally(QStringLiteral("auto (all)"), scrolledAll[1], false);
    }
    if (!longRows.empty()) {
        std::printf("\n== Long stitches of real pages (peak = the whole process: frames, analysis, image)\n");
        std::printf("%-10s %-7s %10s %7s %9s %9s %10s %9s %9s %s\n", "case", "mode", "frame", "frames", "ms/frame",
                    "CPU ms", "frames MB", "peak MB", "peak/frm", "result");
        for (const LongRow &l : longRows) {
            const double framesMb = double(l.frames) * l.frame.width() * l.frame.height() * 4 / (1024.0 * 1024.0);
            std::printf("%-10s %-7s %5dx%-4d %7d %9.1f %9s %10.0f %9.0f %9.2f %s\n", qPrintable(l.name),
                        l.automatic ? "auto" : "manual", l.frame.width(), l.frame.height(), l.frames,
                        l.s.stitchMs / std::max(1, l.frames),
                        l.s.cpuMs >= 0 ? qPrintable(QString::number(l.s.cpuMs / std::max(1, l.frames), 'f', 1)) : "-",
                        framesMb, l.s.peakKb / 1024.0, l.s.peakKb / 1024.0 / std::max(1.0, framesMb),
                        l.s.exact ? "pixel-exact"
                                  : qPrintable(QStringLiteral("%1 wrong rows, %2 wrong certain %3")
                                                   .arg(l.s.wrongRows)
                                                   .arg(l.s.wrongCertain)
                                                   .arg(l.s.note)));
        }
    }
    if (listFailures && !failures.empty()) {
        std::printf("\n== Cases not pixel-exact or with a wrong certain seam\n");
        for (const QString &f : failures) std::printf("%s\n", qPrintable(f));
    }
    std::printf("\n");
    return 0;
}
