// The Capture Vault's detail pane: time from a selection change until the
// preview shows the new capture's picture, with the main thread's longest
// stall meanwhile (a 1 ms timer measures the gaps between its ticks).
// Warm: the picture is in the store's cache. Cold: a 5K screenshot and a
// 1440x30000 Scroll Snip decoded from their PNG files. No peer has such a
// pane: the figures are printed against a frame budget of 16 ms for the
// stall and 100 ms for a warm preview.
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/SettingsModel.h"
#include "vault-window/CaptureHistoryView.h"
#include "vault-window/PreviewArea.h"
#include "vault-window/VaultDetailPane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Draws a coloured bar and a grey one in every 48-pixel row, down the full height, so a
// 30000-pixel picture has 625 rows of content. The hue moves by 11 degrees a row and 37 a seed;
// the grey bar takes 3/8 to 7/8 of the inner width, 510 to 1190 pixels at a width of 1440.
QImage screenLike(int width, int height, int seed) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor(246, 246, 248));
    QPainter p(&img);
    for (int y = 0; y < height; y += 48) {
        p.fillRect(40, y + 8, width - 80, 14, QColor::fromHsv((seed * 37 + y / 48 * 11) % 360, 80, 200));
        p.fillRect(40, y + 28, (width - 80) * ((y / 48) % 5 + 3) / 8, 8, QColor(200, 200, 206));
    }
    return img;
}

CaptureHistoryRecord still(const QString &dir, const QString &name, CaptureHistoryKind kind, QSize size, int seed) {
    CaptureHistoryRecord r;
    r.id = QUuid::createUuid();
    r.kind = kind;
    r.title = name;
    r.filePath = dir + '/' + name + ".png";
    // The seed also sets the age in minutes, so different seeds give the records a definite order
    // in time.
    r.createdAt = QDateTime::currentDateTime().addSecs(-seed * 60);
    r.width = size.width();
    r.height = size.height();
    r.ocrText = QString();
    if (!screenLike(size.width(), size.height(), seed).save(r.filePath)) qFatal("cannot write %s", qPrintable(name));
    return r;
}

// Measures how long the event loop was held up. The timer can tick only when the main thread gets
// back to its events, so a long gap between ticks is time spent in one piece of work. Even an idle
// loop gives about 1 ms, the timer's own interval.
struct Stall {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    double worst = 0;
    Stall() {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        worst = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    void tick() {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, (now - last) / 1e6);
        last = now;
    }
    double stop() {
        // Counts the stretch since the last tick as well: with that tick at 3 ms and the stop at
        // 20 ms, 17 ms would otherwise be lost.
        tick();
        timer.stop();
        return worst;
    }
};

// Selects `id` and waits until its preview is on screen; the time and the
// longest stall meanwhile.
std::pair<double, double> select(CaptureHistoryView &view, const QUuid &id, Stall &stall) {
    PreviewArea *preview = view.detailPane()->preview();
    stall.start();
    QElapsedTimer t;
    t.start();
    view.setSelection(id);
    // Both tests are needed: an image alone may still be the previous capture's, and the new id
    // alone doesn't say that its picture has arrived. The wait ends after 20 s in any case, and
    // the time returned is then at least that long.
    while (!(preview->recordID() == id && preview->hasImage()) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();  // the repaint
    const double ms = t.nsecsElapsed() / 1e6;
    // The stall is closed after the repaint, so a slow paint counts in it too.
    return {ms, stall.stop()};
}

}  // namespace

int main(int argc, char **argv) {
    // Must be set before QApplication is built, which picks its platform then. A platform given by
    // the caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // In megabytes. At 4 bytes a pixel the 1440x30000 picture needs about 165 of them, the
    // 5120x2880 one about 56.
    QImageReader::setAllocationLimit(1024);
    QTemporaryDir dir;
    const QString files = dir.path() + "/Saves";
    QDir().mkpath(files);
    SettingsModel settings(dir.path() + "/q.conf", nullptr, dir.path() + "/autostart");
    settings.setRecordingPath(files);
    settings.setTextRecognition(false);
    SettingsModelVaultSettings vaultSettings(settings);

    std::vector<CaptureHistoryRecord> records;
    for (int i = 0; i < 8; ++i)
        records.push_back(
            still(files, QStringLiteral("shot%1").arg(i), CaptureHistoryKind::screenshot, {1440, 900}, i));
    // Seeds 20 and 21 make these two older than the eight shots, which are 0 to 7 minutes old.
    const CaptureHistoryRecord fiveK = still(files, "five-k", CaptureHistoryKind::screenshot, {5120, 2880}, 20);
    const CaptureHistoryRecord tall = still(files, "tall", CaptureHistoryKind::scrollSnip, {1440, 30000}, 21);
    records.push_back(fiveK);
    records.push_back(tall);
    const QString root = dir.path() + "/support/CaptureHistory";
    QDir().mkpath(root);
    QFile index(root + "/history.json");
    if (!index.open(QIODevice::WriteOnly) || index.write(*CaptureHistoryIndex::encode(records)) < 0) qFatal("index");
    // `index` lives until the end of main, so it is closed here to flush the buffered data before
    // the manager loads the file.
    index.close();
    CaptureHistoryManager vault(vaultSettings, nullptr, dir.path() + "/support");
    vault.waitForLoad();

    CaptureHistoryView::Services services(vault, settings.store());
    CaptureHistoryView view(std::move(services));
    view.resize(1120, 700);
    view.show();
    // Lets the window's first events run before anything is timed.
    QCoreApplication::processEvents();
    Stall stall;
    std::printf("Capture Vault detail pane: selection change until the preview is shown\n");

    // Warm: every screenshot once (cold), then round after round from the cache.
    for (int i = 0; i < 8; ++i) select(view, records[size_t(i)].id, stall);
    // Five rounds of eight give 40 samples. Each selection differs from the one before, also from
    // shot 7 back to shot 0 between rounds.
    std::vector<double> warm;
    std::vector<double> warmStall;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 8; ++i) {
            const auto [ms, worst] = select(view, records[size_t(i)].id, stall);
            warm.push_back(ms);
            warmStall.push_back(worst);
        }
    }
    // Sorting puts the worst at the back and the median, index 20 of 40, in the middle. Times and
    // stalls are sorted apart, so the two worst figures may come from different selections.
    std::sort(warm.begin(), warm.end());
    std::sort(warmStall.begin(), warmStall.end());
    std::printf(
        "  warm cache, 1440x900 screenshot: median %6.2f ms, worst %6.2f ms (budget 100 ms, ratio %.3f); "
        "longest main-thread stall %.2f ms (ratio to 16 ms %.2f)\n",
        warm[warm.size() / 2], warm.back(), warm.back() / 100.0, warmStall.back(), warmStall.back() / 16.0);

    // Neither record has been selected by the bench before, and each is timed just once, since a
    // second selection could be answered from the cache. The printed size is that of the image the
    // preview holds, which shows whether it was scaled down.
    for (const CaptureHistoryRecord *record : {&fiveK, &tall}) {
        const auto [ms, worst] = select(view, record->id, stall);
        std::printf(
            "  cold, %-28s %8.1f ms until shown; longest main-thread stall %.2f ms (ratio to 16 ms %.2f); "
            "decoded %dx%d\n",
            qPrintable(record->kind == CaptureHistoryKind::scrollSnip ? QStringLiteral("1440x30000 Scroll Snip:")
                                                                      : QStringLiteral("5120x2880 PNG:")),
            ms, worst, worst / 16.0, view.detailPane()->preview()->image().width(),
            view.detailPane()->preview()->image().height());
    }
    // The budgets only scale the printed ratios: going over one doesn't change the exit code.
    return 0;
}
