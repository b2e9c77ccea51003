// The area-selection overlay's paints on the X display it runs on (run it
// in scripts/test-session; QUIBRA_TEST_SCREEN=3840x2160x24 for 4K,
// QT_SCALE_FACTOR=2 for pixel ratio 2), main-thread CPU
// (CLOCK_THREAD_CPUTIME_ID) of:
//  - the first paint of a newly made overlay window, its dimmed picture
//    ready (the paint copies it into the window's fresh backing store);
//  - a drag's steps (each repaints what the step changed), up to a large
//    selection;
//  - for scale: copying the same bytes into fresh memory, and into memory
//    mapped already (the floor of the first paint).
// QUIBRA_BENCH_WINDOW=full: the pointer rests on a maximized window.
// Also prints the backing store's and the dimmed picture's pixel formats.
// Rounds: QUIBRA_BENCH_ROUNDS (5). Each round makes a new window.
#include "capture/AreaSelection.h"
#include "capture/AreaSelectionOverlay.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QImage busyDesktop(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) line[x] = qRgb((x * 7) & 255, (y * 13) & 255, (x ^ y) & 255);
    }
    return image;
}

// Sums the CPU of this overlay's paint events.
class TimedOverlay : public AreaSelectionOverlay {
public:
    using AreaSelectionOverlay::AreaSelectionOverlay;
    double paintMs = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override {
        const double start = threadCpuMs();
        AreaSelectionOverlay::paintEvent(event);
        paintMs += threadCpuMs() - start;
        ++paints;
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString figures(const std::vector<double> &v) {
    if (v.empty()) return QStringLiteral("-");
    return QStringLiteral("median %1, min %2, max %3 ms")
        .arg(median(v), 0, 'f', 2)
        .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 2)
        .arg(*std::max_element(v.begin(), v.end()), 0, 'f', 2);
}

}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int rounds =
        qEnvironmentVariableIsSet("QUIBRA_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("QUIBRA_BENCH_ROUNDS") : 5;
    QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    const QSize pixels = screen->geometry().size() * ratio;
    const MonitorInfo monitor{QStringLiteral("screen"), QRect(QPoint(), pixels), true};
    const QRect bounds = monitor.geometry;
    const QImage desktop = busyDesktop(pixels);
    // The window under the pointer before the drag, which the first paint
    // shows dimmed less: a third of the screen, or (QUIBRA_BENCH_WINDOW=full)
    // a maximized one.
    const bool maximized = qEnvironmentVariable("QUIBRA_BENCH_WINDOW") == QLatin1String("full");
    const QRect window = maximized
                             ? QRect(0, pixels.height() / 30, pixels.width(), pixels.height() * 29 / 30)
                             : QRect(pixels.width() / 4, pixels.height() / 4, pixels.width() / 3, pixels.height() / 3);

    std::vector<double> first, steps, stepPaints, freshCopy, warmCopy;
    QString formats;
    for (int round = 0; round < rounds; ++round) {
        AreaSelection selection(bounds, {monitor}, {{1, window}});
        selection.move(window.center());
        auto overlay = std::make_unique<TimedOverlay>(monitor);
        overlay->setDimmedPictureWait(600'000);
        overlay->setGeometry(screen->geometry());
        overlay->prepare();
        overlay->present(desktop, bounds, &selection);
        QElapsedTimer wait;
        wait.start();
        while (!overlay->hasDimmedPicture() && wait.elapsed() < 20000) QTest::qWait(5);
        overlay->show();
        while (!overlay->hasPainted() && wait.elapsed() < 20000) QCoreApplication::processEvents();
        if (!overlay->hasPainted()) {
            std::fprintf(stderr, "no first paint\n");
            return 1;
        }
        first.push_back(overlay->paintMs);
        if (formats.isEmpty()) {
            const auto *store = static_cast<const QImage *>(overlay->backingStore()->paintDevice());
            formats = QStringLiteral("backing store format %1, frozen picture %2, ratio %3")
                          .arg(int(store->format()))
                          .arg(int(desktop.format()))
                          .arg(ratio);
        }
        QTest::qWait(50);
        // A drag from the window's corner growing to most of the screen,
        // 40 steps.
        const QPoint from(pixels.width() / 20, pixels.height() / 20);
        selection.press(from);
        overlay->selectionChanged();
        QCoreApplication::processEvents();
        for (int i = 1; i <= 40; ++i) {
            const QPoint to = from + QPoint(pixels.width() * 8 / 10 * i / 40, pixels.height() * 8 / 10 * i / 40);
            const double paintsBefore = overlay->paintMs;
            const double start = threadCpuMs();
            selection.move(to);
            overlay->selectionChanged();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            QCoreApplication::processEvents();
            steps.push_back(threadCpuMs() - start);
            stepPaints.push_back(overlay->paintMs - paintsBefore);
        }
        overlay->withdraw();
        overlay.reset();
        QCoreApplication::processEvents();

        // The floor: the dimmed picture's bytes into fresh and into mapped memory.
        const QImage source = desktop.copy();
        const size_t bytes = size_t(source.sizeInBytes());
        double start = threadCpuMs();
        QImage fresh(source.size(), QImage::Format_ARGB32_Premultiplied);
        std::memcpy(fresh.bits(), source.constBits(), bytes);
        freshCopy.push_back(threadCpuMs() - start);
        start = threadCpuMs();
        std::memcpy(fresh.bits(), source.constBits(), bytes);
        warmCopy.push_back(threadCpuMs() - start);
    }
    std::printf("%dx%d, %s; window under the pointer %s; %d rounds\n", pixels.width(), pixels.height(),
                qPrintable(formats), maximized ? "maximized" : "a third of the screen", rounds);
    std::printf("first paint (paint event CPU): %s\n", qPrintable(figures(first)));
    std::printf("drag step (whole step CPU, 40 a round): %s\n", qPrintable(figures(steps)));
    std::printf("drag step (paint event CPU): %s\n", qPrintable(figures(stepPaints)));
    std::printf("copy into fresh memory: %s; into mapped memory: %s\n", qPrintable(figures(freshCopy)),
                qPrintable(figures(warmCopy)));
    return 0;
}
