// Upload figures: a snip upload of a ~60 MB PNG to the fake web service (run
// inside scripts/test-session): the time to write the request body, the
// memory that writing needs (bounded by one 3 MiB slice, not by the PNG),
// and the transfer throughput against curl posting the same body file in the
// same run; and the rewrite of "pending.json" with 1,000 sync jobs.
#include "common/ProcessMemory.h"
#include "cloud/CloudManager.h"
#include "cloud/MetadataSyncJob.h"
#include "cloud/SnipMultipartBody.h"
#include "cloud/UploadCenter.h"
#include "capture/DelayedTaskScheduler.h"
#include "core/ServiceConfig.h"
#include "support/AtomicFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the work one time after another and returns the middle time in ms. Sorting puts the median
// at index runs / 2, so 21 runs give index 10, with ten times on each side. An even count would
// give the upper of the two middle values, and runs must be at least 1 for that index to exist.
double medianMs(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Incompressible pixels: a PNG about as large as the raw image.
QImage noiseImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    // The seed must not be zero, since shifts and XORs would then yield zeros for ever. Being
    // fixed, it gives the same picture on each run.
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        // Counts bytes, three a pixel in RGB888. The row pointer is fetched afresh for each y
        // because QImage may pad its rows to a multiple of four bytes.
        for (int x = 0; x < width * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = uchar(state);
        }
    }
    return image;
}

void benchUpload() {
    const QString url = qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL");
    const QString secret = qEnvironmentVariable("QUIBRA_TEST_SERVICE_SECRET");
    if (url.isEmpty()) {
        std::printf("snip upload: skipped, the fake web service is not running (use make bench)\n");
        return;
    }
    QTemporaryDir dir;
    // 4480 x 4480 x 3 is about 60.2 million bytes, which noise keeps the PNG from shrinking much.
    const QImage image = noiseImage(4480, 4480);
    QElapsedTimer t;
    t.start();
    const QByteArray png = *CloudManager::encodePng(image);
    const double encodeMs = t.nsecsElapsed() / 1e6;
    std::printf("snip PNG: %.1f MB (%dx%d), encoded in %.0f ms\n", png.size() / 1e6, image.width(), image.height(),
                encodeMs);

    // Body writing, and the memory it needs beyond what was there.
    SnipMultipartBody::Fields fields{image.width(), image.height(), QStringLiteral("bench-key"),
                                     std::nullopt,  std::nullopt,   SnipMultipartBody::newBoundary()};
    // The peak is reset once the PNG is held, and the resident size read just before the write, so
    // that the later peak minus this value is what the writing added. When the reset fails, the
    // memory line is left out.
    const bool peakKnown = resetPeak();
    const double before = statusMiB("VmRSS:");
    t.restart();
    const auto written = SnipMultipartBody::write(dir.path(), png, fields);
    const double writeMs = t.nsecsElapsed() / 1e6;
    const double peak = statusMiB("VmHWM:");
    if (!written.ok()) {
        std::printf("snip body: could not be written\n");
        return;
    }
    const qint64 bodyBytes = QFileInfo(written.path).size();
    std::printf("snip body: %.1f MB written in %.0f ms (%.0f MB/s)\n", bodyBytes / 1e6, writeMs,
                bodyBytes / 1e6 / (writeMs / 1000.0));
    // Base64 turns 3 bytes into 4, so a 60 MB PNG would need about 76 MiB in one piece. The
    // toBase64() call here comes after the peak was read and so doesn't count in it.
    if (peakKnown) {
        std::printf(
            "snip body: peak memory while writing %.1f MiB above the PNG already held; "
            "one-piece Base64 would add %.1f MiB (ratio %.2f)\n",
            peak - before, png.toBase64().size() / 1048576.0, (peak - before) / (png.size() * 4.0 / 3.0 / 1048576.0));
    }

    // Transfer: curl posting the same body file, then the uploader (which
    // encodes and writes again; those times are taken off).
    const QString endpoint = url + QString::fromLatin1(CloudManager::kSnipPath);
    // The boundary has to be the one written into the body file. An empty Expect header stops curl
    // from waiting for a 100 Continue, and dropping the response leaves only the total seconds on
    // stdout.
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                QStringLiteral("%{time_total}"), QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"),
                written.path, QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"),
                QStringLiteral("X-Quibra-Secret: ") + secret, QStringLiteral("-H"),
                QStringLiteral("Content-Type: multipart/form-data; boundary=") + fields.boundary, endpoint});
    curl.waitForFinished(300000);
    // Output that isn't a number, or none at all, becomes 0, which selects the "no figure" line
    // below.
    const double curlMs = curl.readAllStandardOutput().trimmed().toDouble() * 1000.0;

    ServiceConfig config(url, secret);
    TimerTaskScheduler timers;
    UploadCenter center(timers);
    CloudManager cloud(config, center, dir.path());
    bool done = false;
    bool ok = false;
    t.restart();
    // The callback writes to locals of this function, which stays in the event loop below until
    // done is set.
    cloud.uploadSnip(image, QStringLiteral("bench-key"), std::nullopt, std::nullopt, std::nullopt,
                     [&](SnipUploadResult result) {
                         ok = result.ok();
                         done = true;
                     });
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double totalMs = t.nsecsElapsed() / 1e6;
    // With 900 ms in all, 500 for encoding and 100 for writing, 300 ms remain for the transfer.
    // The floor of 1 ms keeps the divisions below valid when the separately measured times add up
    // to more than the total.
    const double transferMs = std::max(1.0, totalMs - encodeMs - writeMs);
    std::printf("snip upload: %s in %.0f ms in all; transfer about %.0f ms (%.0f MB/s)\n", ok ? "succeeded" : "FAILED",
                totalMs, transferMs, bodyBytes / 1e6 / (transferMs / 1000.0));
    if (curlMs > 0) {
        std::printf("curl, same body file: %.0f ms (%.0f MB/s); transfer time ratio uploader/curl %.2f\n", curlMs,
                    bodyBytes / 1e6 / (curlMs / 1000.0), transferMs / curlMs);
    } else {
        std::printf("curl: no figure (is curl installed?)\n");
    }
}

void benchPendingFile() {
    QTemporaryDir dir;
    std::vector<MetadataSyncJob> jobs;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 1000; ++i) {
        // Every third job, from i = 0, is a video: 334 videos and 666 snips.
        jobs.push_back({QUuid::createUuid(), i % 3 ? MetadataSyncJob::Kind::snip : MetadataSyncJob::Kind::video,
                        QStringLiteral("u%1abcdef").arg(i), QStringLiteral("Quarterly report draft %1").arg(i),
                        QStringLiteral("Slides for the review meeting, second version, with notes"), i % 4,
                        now.addSecs(i)});
    }
    const QString path = dir.filePath(QStringLiteral("pending.json"));
    qint64 size = 0;
    const double encodeMs = medianMs(21, [&] { size = MetadataSyncFile::encode(jobs).size(); });
    // Times encoding as well as writing, and leaves behind the file that the decode runs below
    // read.
    const double rewriteMs = medianMs(21, [&] { AtomicFile::write(path, MetadataSyncFile::encode(jobs), 0600); });
    const double decodeMs = medianMs(21, [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        MetadataSyncFile::decode(file.readAll());
    });
    std::printf(
        "pending.json, 1,000 jobs (%.0f KB): encode %.1f ms, rewrite (encode + atomic write) %.1f ms, "
        "read %.1f ms\n",
        size / 1000.0, encodeMs, rewriteMs, decodeMs);
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    // Runs first as it needs no service, so its figures appear even when the upload is skipped.
    benchPendingFile();
    benchUpload();
    return 0;
}
