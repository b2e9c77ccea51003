// What a screen capture costs the main thread on its way into the editor's
// document, at 1920x1080 and 3840x2160: the grab's memory (written as the X
// server writes it, the padding byte of every pixel left at zero, shared
// with the image as a lent stream frame is) handed to a new EditorModel.
//
//  - "as grabbed": the padding stays zero, so the model copies the picture
//    to set it (a fresh allocation: a page fault per 4 KiB);
//  - "padded at the grab": the model, which keeps the picture as it is,
//    after the pass the capture now makes over the grab's memory
//    (OpaquePixels::padInPlace; timed apart, as it runs at the snip).
//
// Before each, the heap is given back as the idle application does
// (IdleMemoryTrim), so a copy gets fresh pages as it does there.
// Wall time, the main thread's own CPU time and the process's CPU time (the
// copy runs on helper threads too), medians of several rounds, the two
// taken in turns. Pin it (taskset) and give the load with it: the
// copy's page faults cost most on a busy machine.

#include "capture/OpaquePixels.h"
#include "common/BenchRow.h"
#include "editor/model/EditorModel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <ctime>

#include <malloc.h>
#include <sys/resource.h>
#include <memory>
#include <vector>

namespace {

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QImage desktop(const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(228, 234, 244));
    QPainter p(&image);
    p.fillRect(0, 0, size.width(), 40, QColor(40, 44, 52));
    p.setPen(QColor(30, 30, 30));
    for (int y = 80; y < size.height(); y += 22) p.drawText(QPointF(24, y), QStringLiteral("Invoice 2024-117"));
    p.end();
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) row[x] &= 0x00ffffffu;
    }
    return image;
}

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Figures {
    std::vector<double> wall, cpu, processCpu, padWall;
};

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings settings(dir.filePath(QStringLiteral("bench.ini")), QSettings::IniFormat);
    const int rounds = qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1 ? 7 : 15;
    for (const QSize size : {QSize(1920, 1080), QSize(3840, 2160)}) {
        const QImage screen = desktop(size);
        // The stream's memory: allocated and touched once, rewritten by
        // every grab.
        std::vector<uchar> stream(size_t(screen.sizeInBytes()));
        Figures asGrabbed, padded;
        for (int round = 0; round < rounds; ++round) {
            for (const bool pad : {round % 2 == 0, round % 2 != 0}) {
                malloc_trim(0);
                std::memcpy(stream.data(), screen.constBits(), stream.size());
                const QImage lent(stream.data(), size.width(), size.height(), screen.bytesPerLine(),
                                  QImage::Format_RGB32);
                Figures &into = pad ? padded : asGrabbed;
                if (pad) {
                    const auto grabbed = std::chrono::steady_clock::now();
                    OpaquePixels::padInPlace(stream.data(), size.width(), size.height(), screen.bytesPerLine());
                    into.padWall.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - grabbed).count());
                }
                const auto start = std::chrono::steady_clock::now();
                const double cpu = threadCpuMs(), processCpu = processCpuMs();
                auto model = std::make_unique<EditorModel>(lent, std::nullopt, ToolStyleStore(settings));
                into.cpu.push_back(threadCpuMs() - cpu);
                into.processCpu.push_back(processCpuMs() - processCpu);
                into.wall.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                const bool shared = model->image().constBits() == stream.data();
                if (shared != pad) std::printf("  unexpected: the model %s\n", shared ? "shared" : "copied");
            }
        }
        const std::string label = size.height() >= 2160 ? "4K" : "1080p";
        const auto row = [&](const char *what, const std::vector<double> &after, const std::vector<double> &before) {
            const double a = medianOf(after), b = medianOf(before);
            benchRow("capture into the editor's document " + label + ", " + what +
                         ": padded at the grab vs as grabbed (the model copies)",
                     msText(a), msText(b), ratioOf(a, b));
        };
        row("main thread wall", padded.wall, asGrabbed.wall);
        row("main thread CPU", padded.cpu, asGrabbed.cpu);
        row("process CPU", padded.processCpu, asGrabbed.processCpu);
        std::printf("  the pad pass at the grab, %s: %s (not in the rows above)\n", label.c_str(),
                    msText(medianOf(padded.padWall)).c_str());
    }
    return 0;
}
