// Capture Vault figures: index decode / encode / atomic write at 1,000 and
// 10,000 records with recognized text of 1–5 KB each, the cost of a save on
// the calling (main) thread, opening the store, and PNG encoding of typical
// captures at several zlib levels.
#include "core/SettingsModel.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryIndexWriter.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "capture/vault/CapturePng.h"
#include "support/AtomicFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Times the capture index and its manager on made-up records, then PNG encoding on drawn images,
// and prints a table for both. For each record count, makeRecords builds the list and encode turns
// it into bytes; the same bytes then feed the decode, the atomic write and the history.json that
// the managers open. The timing helpers take a closure, so results leave it through captured
// variables and are checked or printed afterwards. Everything on disk lives in one temporary
// directory that goes away when main ends.
double medianMs(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // Needs at least one run, as an empty vector has no middle. Five sorted times give index 2; an
    // even count would give the upper of the two middle times.
    return times[times.size() / 2];
}

// Keeps the slowest run instead of the middle one, to show the stalls that a median hides.
double maxMs(int runs, const std::function<void()> &work) {
    double worst = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        worst = std::max(worst, t.nsecsElapsed() / 1e6);
    }
    return worst;
}

// Text as recognition gives it: short lines of words, some punctuation,
// numbers and a few non-ASCII characters, 1–5 KB in all.
QString ocrText(QRandomGenerator &rng) {
    static const QStringList words = {"invoice", "total",  "Settings", "Preferences", "window",
                                      "commit",  "résumé", "naïve",    "Größe",       "update",
                                      "12:45",   "€19.99", "Q3",       "dashboard",   "error",
                                      "—",       "ok",     "cancel",   "file",        "https://x.io/a"};
    // bounded(4096) gives 0 to 4095, so the target is 1024 to 5119 UTF-16 units. Encoded as UTF-8,
    // words such as "Größe" take more bytes than that.
    const int target = 1024 + static_cast<int>(rng.bounded(4 * 1024));
    QString text;
    text.reserve(target + 32);
    // The length is checked only between lines, so a text ends at its target or up to one line
    // beyond it.
    while (text.size() < target) {
        const int n = 3 + static_cast<int>(rng.bounded(9));
        for (int i = 0; i < n; ++i) {
            text += words[rng.bounded(words.size())];
            text += ' ';
        }
        // Quotes and line breaks both need escaping inside a JSON string. About one line in five
        // ends with a quoted word.
        text += rng.bounded(5) == 0 ? "\"quoted\"\n" : "\n";
    }
    return text;
}

std::vector<CaptureHistoryRecord> makeRecords(int count) {
    // The fixed seed gives the same texts in each run of the program; the ids and creation times
    // still differ.
    QRandomGenerator rng(42);
    std::vector<CaptureHistoryRecord> records;
    records.reserve(count);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        CaptureHistoryRecord r;
        r.id = QUuid::createUuid();
        // The test for 10 comes first, so record 70 is a video although 7 divides it too, while
        // record 7 is a Scroll Snip.
        r.kind = i % 10 == 0 ? CaptureHistoryKind::video
                             : (i % 7 == 0 ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot);
        r.title = QStringLiteral("Capture %1 — Settings window").arg(i);
        if (i % 3 == 0) r.caption = QStringLiteral("A settings window showing the update preferences.");
        r.filePath = QStringLiteral("/home/user/.local/share/Quibra/CaptureHistory/Media/%1.png").arg(r.idText());
        // The list runs from newest to oldest, one minute apart: record 0 is now, and record 9,999
        // is nearly seven days back.
        r.createdAt = start.addSecs(-60 * i);
        r.width = 1512;
        r.height = r.kind == CaptureHistoryKind::scrollSnip ? 9000 : 982;
        if (r.kind == CaptureHistoryKind::video) {
            r.duration = 42;
            r.resolution = QStringLiteral("1080p");
            r.fps = 60;
        }
        if (i % 4 == 0) r.remoteURL = QStringLiteral("https://share.example.test/s/%1").arg(i);
        r.ocrText = ocrText(rng);
        r.titleIsAuto = i % 2 == 0;
        records.push_back(std::move(r));
    }
    return records;
}

// Something like a screen: window chrome, flat panels, lines of text.
QImage screenLike(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(246, 246, 248));
    QPainter p(&img);
    QRandomGenerator rng(7);
    p.setFont(QFont(QStringLiteral("Sans"), 11));
    // Each pass paints a band 600 pixels high, a 36-pixel bar plus 564 of side panel. A height of
    // 1080 gets two bands, the second cut off at the edge, and 30,000 gets fifty.
    for (int y = 0; y < height; y += 600) {
        p.fillRect(0, y, width, 36, QColor(225, 225, 230));
        p.fillRect(0, y + 36, width / 5, 564, QColor(236, 238, 242));
        p.fillRect(width / 3, y + 80, width / 3, 160, QColor(40 + rng.bounded(80), 120, 200));
        QLinearGradient g(0, y + 260, width, y + 320);
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(200, 220, 255));
        p.fillRect(width / 5, y + 260, width * 4 / 5, 60, g);
        p.setPen(Qt::black);
        for (int line = 0; line < 14; ++line) {
            QString text;
            for (int w = 0; w < width / 60; ++w) text += QStringLiteral("word%1 ").arg(rng.bounded(1000));
            p.drawText(width / 5 + 12, y + 350 + line * 17, text);
        }
    }
    // Painting has to end before the image is handed back, so that no painter is still active on
    // it.
    p.end();
    return img;
}

}  // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin when the application object is built, so this must come first.
    // A value set by the user is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;

    std::printf(
        "Index (history.json), median of 5 runs; goal: 10,000-record load < 200 ms, save() on the main thread "
        "< 16 ms\n");
    std::printf("%8s %12s %10s %10s %10s %10s %18s %14s\n", "records", "bytes", "encode ms", "decode ms", "write ms",
                "open ms", "save() med/max ms", "save->disk ms");
    for (int count : {1000, 10000}) {
        const std::vector<CaptureHistoryRecord> records = makeRecords(count);
        QByteArray bytes;
        const double encodeMs = medianMs(5, [&] { bytes = *CaptureHistoryIndex::encode(records); });
        size_t decoded = 0;
        const double decodeMs = medianMs(5, [&] { decoded = CaptureHistoryIndex::decode(bytes).records.size(); });
        if (decoded != records.size()) std::printf("decode lost records!\n");
        const QString path = dir.path() + QStringLiteral("/index-%1.json").arg(count);
        // The first run creates the file and the other four replace it. Mode 0600 lets only the
        // owner read and write.
        const double writeMs = medianMs(5, [&] { AtomicFile::write(path, bytes, 0600); });

        // Opening the store: read + decode of a real index in the vault folder.
        const QString support = dir.path() + QStringLiteral("/support-%1").arg(count);
        QDir().mkpath(support + "/CaptureHistory");
        AtomicFile::write(support + "/CaptureHistory/history.json", bytes, 0600);
        SettingsModel settingsModel(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
        SettingsModelVaultSettings settings(settingsModel);
        double saveMax = 0;
        double saveMedian = 0;
        double saveToDisk = 0;
        std::vector<double> opens;
        // Each pass builds a new manager and destroys the last one at the end of its scope, so it
        // loads the index afresh. The clock is read before the record check, which leaves that
        // check and the destruction out of the figure.
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            auto vault = std::make_unique<CaptureHistoryManager>(settings, nullptr, support);
            vault->waitForLoad();  // the index read on its worker, its records in the list
            opens.push_back(t.nsecsElapsed() / 1e6);
            if (vault->records().size() != records.size()) std::printf("open lost records!\n");
        }
        std::sort(opens.begin(), opens.end());
        const double openMs = opens[opens.size() / 2];
        {
            CaptureHistoryManager vault(settings, nullptr, support);
            vault.waitForLoad();
            // What the main thread pays per save: the snapshot hand-over.
            saveMedian = medianMs(21, [&] { vault.save(); });
            // These are 20 further saves, not the 21 behind the median, so the two printed numbers
            // come from separate samples.
            saveMax = maxMs(20, [&] { vault.save(); });
            // Finishes what the 41 saves above left pending; otherwise the first save-to-disk run
            // would pay for it too.
            vault.flush();
            saveToDisk = medianMs(5, [&] {
                vault.save();
                vault.flush();
            });
        }
        std::printf("%8d %12lld %10.1f %10.1f %10.1f %10.1f %11.2f/%6.2f %14.1f\n", count,
                    static_cast<long long>(bytes.size()), encodeMs, decodeMs, writeMs, openMs, saveMedian, saveMax,
                    saveToDisk);
    }

    std::printf("\nPNG encode (synthetic screen content), median of 3 runs\n");
    std::printf("%-22s %6s %10s %12s\n", "image", "level", "ms", "bytes");
    const struct {
        const char *name;
        int w, h;
    } images[] = {{"1920x1080", 1920, 1080}, {"3840x2160", 3840, 2160}, {"1500x30000 Scroll Snip", 1500, 30000}};
    for (const auto &spec : images) {
        // Drawn once per size and outside the timing, so the four levels compress the same pixels.
        const QImage img = screenLike(spec.w, spec.h);
        for (int level : {1, 3, 6, 9}) {
            QByteArray png;
            // The 30,000-pixel-high image at level 9 is encoded once, and the median of one run is
            // that run. The other eleven pairs of image and level get three.
            const double ms =
                medianMs(spec.h > 10000 && level == 9 ? 1 : 3, [&] { png = *CapturePng::encode(img, level); });
            std::printf("%-22s %6d %10.1f %12lld%s\n", spec.name, level, ms, static_cast<long long>(png.size()),
                        level == CapturePng::kDefaultZlibLevel ? "  <- used" : "");
        }
    }
    return 0;
}
