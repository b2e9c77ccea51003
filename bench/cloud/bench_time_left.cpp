// Time-left figures: a 24 MiB video through the video upload manager to the
// fake web service (run inside scripts/test-session), with the video host
// slowed chunk by chunk (1 MiB chunks, each answered after a set delay) in
// three patterns: steady, bursty (fast and slow chunks alternating) and
// with one 12 s stall. Every 250 ms the manager's time left is read and,
// once the upload has ended, compared with the time that really was left.
// The same samples also give the estimate of the whole-attempt average
// with its "a few seconds" below 45 s, as the previous release showed it.
// Reported per pattern and estimator: the median and 90th-percentile error
// of the estimate, and how many samples said "a few seconds" while more
// than 10 s were left. The host holds the file byte for byte at the end.
#include "capture/DelayedTaskScheduler.h"
#include "cloud/DirectVideoUpload.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/ServiceConfig.h"
#include "core/UserNotifier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr int kChunks = 24;

class SilentNotifier : public UserNotifier {
public:
    void send(const QString &, const QString &, bool, bool) override {}
};

QByteArray post(QNetworkAccessManager &network, const QString &url, const QJsonObject &body) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = body.isEmpty() ? network.get(request) : network.post(request, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray out = reply->readAll();
    delete reply;
    return out;
}

struct Sample {
    double at = 0;                  // s since the start
    std::optional<double> newLeft;  // the manager's estimate
    QString newText;
    double fraction = 0;  // on the host
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// The whole-attempt average of the previous release.
std::optional<double> oldLeft(const Sample &s, double startedAt, double startFraction, qint64 total) {
    const double elapsed = s.at - startedAt;
    const double moved = (s.fraction - startFraction) * double(total);
    if (elapsed <= 2 || moved <= 0) return std::nullopt;
    const double left = double(total) - std::trunc(double(total) * s.fraction);
    return left > 0 ? std::optional<double>(left / (moved / elapsed)) : std::nullopt;
}

void report(const char *pattern, const std::vector<Sample> &samples, double end, qint64 total) {
    std::vector<double> newErr, oldErr;
    int newLies = 0, oldLies = 0, counted = 0;
    double startedAt = 0, startFraction = 0;
    for (const Sample &s : samples) {
        const double truth = end - s.at;
        if (truth <= 0) continue;
        ++counted;
        if (s.newLeft) newErr.push_back(std::fabs(*s.newLeft - truth));
        if (const auto old = oldLeft(s, startedAt, startFraction, total)) {
            oldErr.push_back(std::fabs(*old - truth));
            if (*old < 45 && truth > 10) ++oldLies;
        }
        if (s.newText.contains(QStringLiteral("a few seconds")) && truth > 10) ++newLies;
    }
    std::printf(
        "%-8s %5.1f s  %3d samples | sliding window: median error %5.1f s, p90 %5.1f s, \"a few seconds\" "
        "with >10 s left: %d | whole-attempt average: median error %5.1f s, p90 %5.1f s, \"a few seconds\" "
        "with >10 s left: %d\n",
        pattern, end, counted, percentile(newErr, 0.5), percentile(newErr, 0.9), newLies, percentile(oldErr, 0.5),
        percentile(oldErr, 0.9), oldLies);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL");
    if (base.isEmpty()) {
        std::printf("bench_time_left: run inside scripts/test-session (needs the fake web service)\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.mp4"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        QByteArray block(MiB, Qt::Uninitialized);
        QRandomGenerator random(3);
        for (int i = 0; i < kChunks; ++i) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), MiB / 4);
            file.write(block);
        }
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray sha = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
    QNetworkAccessManager network;

    struct Pattern {
        const char *name;
        std::function<int(int)> delayMs;  // per chunk
    };
    const std::vector<Pattern> patterns{
        {"steady", [](int) { return 700; }},
        {"bursty", [](int i) { return i % 2 ? 1300 : 100; }},
        {"stalled", [](int i) { return i == 10 ? 12000 : 500; }},
    };
    int run = 0;
    for (const Pattern &pattern : patterns) {
        const QString key = QStringLiteral("bench-%1-%2").arg(QCoreApplication::applicationPid()).arg(++run);
        for (int i = 0; i < kChunks; ++i) {
            post(network, base + "/_control/faults",
                 {{"scope", key},
                  {"endpoint", "/tus/files"},
                  {"method", "PATCH"},
                  {"times", 1},
                  {"acceptBytes", double(MiB)},
                  {"stallMs", pattern.delayMs(i)}});
        }
        QSettings store(dir.filePath(QStringLiteral("q-%1.conf").arg(run)), QSettings::IniFormat);
        ServiceConfig config(base, QString());
        TimerTaskScheduler scheduler;
        UploadCenter center(scheduler);
        SilentNotifier notifier;
        VideoProcessingMonitor monitor(VideoProcessingMonitor::Services{config, [key] { return key; }});
        VideoUploadManager manager(VideoUploadManager::Services{config, store, center, notifier, monitor});
        manager.directUpload().setChunkSize(MiB);
        std::vector<Sample> samples;
        QElapsedTimer clock;
        clock.start();
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            const auto &active = manager.activeUpload();
            if (!active) return;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            samples.push_back(
                {clock.elapsed() / 1000.0, active->secondsRemaining(now), active->telemetry(now), active->progress});
        });
        sampler.start(250);
        QString link;
        QObject::connect(
            &manager, &VideoUploadManager::activeUploadChanged, &app,
            [&] {
                if (!manager.activeUpload()) QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        manager.upload(path, key, QStringLiteral("1080p"), 30, 5);
        app.exec();
        const double end = clock.elapsed() / 1000.0;
        sampler.stop();
        QString guid;
        for (const QJsonValue &request :
             QJsonDocument::fromJson(post(network, base + "/_control/requests?scope=" + key, {})).array()) {
            const QJsonObject fields = request.toObject().value("fields").toObject();
            if (fields.contains("video_guid")) guid = fields.value("video_guid").toString();
        }
        const QJsonObject host =
            QJsonDocument::fromJson(post(network, base + "/_control/tus-file?guid=" + guid, {})).object();
        const bool exact = host.value("sha256").toString().toLatin1() == sha;
        if (!exact || !manager.failedUploads().empty()) {
            std::printf("%s: the upload did not end byte-exact on the host\n", pattern.name);
            return 1;
        }
        report(pattern.name, samples, end, kChunks * MiB);
    }
    return 0;
}
