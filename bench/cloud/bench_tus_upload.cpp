// Video transfer figures: 1 GiB and 2 GiB files through the tus client to
// the fake video host (@tus/server over @tus/file-store on loopback; run
// inside scripts/test-session), with PATCH chunks of 4, 16 and 64 MiB:
// throughput, the client's peak memory above idle, and the ratio against
// curl doing the same POST + 16 MiB PATCH sequence in the same run, its
// PATCHes over one kept-alive connection; 5 interleaved runs, medians. Every
// transfer is checked byte for byte on the host (SHA-256) and deleted
// after. The files live in /tmp and are removed at the end.
#include "common/BenchRow.h"
#include "common/ProcessMemory.h"
#include "cloud/DirectUploadReply.h"
#include "cloud/TusUploader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;

QByteArray request(QNetworkAccessManager &network, const QByteArray &verb, const QUrl &url,
                   const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body = {}) {
    QNetworkRequest req(url);
    for (const auto &[name, value] : headers) req.setRawHeader(name, value);
    QNetworkReply *reply = network.sendCustomRequest(req, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray out = reply->readAll();
    delete reply;
    return out;
}

std::optional<TusAuthorization> grant(QNetworkAccessManager &network, const QString &base, const QString &key) {
    const QByteArray reply =
        request(network, "POST", QUrl(base + "/api/video-upload-begin.php"),
                {{"X-Quibra-API-Key", key.toUtf8()}, {"Content-Type", "application/x-www-form-urlencoded"}},
                "title=bench&resolution=1080p&duration=1&size_bytes=1");
    const auto object = DirectUploadReply::parseObject(reply);
    return object.ok() ? DirectUploadReply::grantFrom(*object.value).value : std::nullopt;
}

QList<QPair<QByteArray, QByteArray>> grantHeaders(const TusAuthorization &auth) {
    return {{"Tus-Resumable", "1.0.0"},
            {"AuthorizationSignature", auth.signature.toUtf8()},
            {"AuthorizationExpire", QByteArray::number(auth.expire)},
            {"VideoId", auth.videoGuid.toUtf8()},
            {"LibraryId", auth.libraryId.toUtf8()}};
}

// The host's {offset, sha256} of the video, then the upload is deleted.
QJsonObject checkAndDelete(QNetworkAccessManager &network, const QString &base, const TusAuthorization &auth,
                           const QString &uploadURL) {
    const QByteArray body = request(network, "GET", QUrl(base + "/_control/tus-file?guid=" + auth.videoGuid), {});
    if (!uploadURL.isEmpty()) request(network, "DELETE", QUrl(uploadURL), grantHeaders(auth));
    return QJsonDocument::fromJson(body).object();
}

QByteArray sha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// curl: POST, then every 16 MiB PATCH from one more curl process that keeps
// its connection open between them (--next), as our client does; the chunks
// are slices of the file cut beforehand (curl can't send a file range),
// streamed by -T (--data-binary would read every slice into memory while
// parsing the command line, before the first request).
// Without "Expect: 100-continue", whose wait would only slow curl down.
// Prints the upload URL, then how many connections the PATCHes opened.
const char *kCurlScript = R"sh(
set -e
h=(-H "Expect:" -H "Tus-Resumable: 1.0.0" -H "AuthorizationSignature: $SIG" -H "AuthorizationExpire: $EXP" -H "VideoId: $GUID" -H "LibraryId: $LIB")
loc=$(curl -sSf -D - -o /dev/null -X POST "${h[@]}" -H "Upload-Length: $SIZE" "$ENDPOINT" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
url="$ORIGIN$loc"
args=()
off=0
for part in "$CHUNKS"/part-*; do
  [ "$off" -gt 0 ] && args+=(--next)
  args+=(-sSf -o /dev/null -w '%{num_connects}\n' -X PATCH "${h[@]}" -H "Upload-Offset: $off"
         -H "Content-Type: application/offset+octet-stream" -T "$part" "$url")
  off=$((off + $(stat -c %s "$part")))
done
connects=$(curl "${args[@]}" | awk '{ n += $1 } END { print n }')
echo "$url"
echo "$connects"
)sh";

constexpr int kRuns = 5;

std::string secondsText(double seconds) {
    if (seconds < 0) return "failed";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

// One upload by curl (kCurlScript); its seconds, or nullopt when curl failed,
// the host's bytes differ, or the PATCHes did not share one connection.
std::optional<double> curlUpload(QNetworkAccessManager &network, const QString &base, const QString &key,
                                 const QString &path, const QString &chunks, qint64 size, const QByteArray &expected) {
    const auto auth = grant(network, base, key);
    if (!auth) return std::nullopt;
    QProcess curl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SIG", auth->signature);
    env.insert("EXP", QString::number(auth->expire));
    env.insert("GUID", auth->videoGuid);
    env.insert("LIB", auth->libraryId);
    env.insert("SIZE", QString::number(size));
    env.insert("ENDPOINT", auth->endpoint.toString());
    env.insert("ORIGIN", auth->endpoint.adjusted(QUrl::RemovePath).toString());
    env.insert("CHUNKS", chunks);
    curl.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    curl.start("bash", {"-c", kCurlScript});
    curl.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QStringList out = QString::fromUtf8(curl.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString url = out.value(0);
    const QJsonObject host = checkAndDelete(network, base, *auth, url);
    const bool exact = host.value("sha256").toString().toLatin1() == expected;
    std::printf("  curl: %.2f s, %.0f MB/s, %s connection(s) for the PATCHes, exit %d, host %s\n", seconds,
                size / 1e6 / seconds, qPrintable(out.value(1, "?")), curl.exitCode(),
                exact ? "byte-exact" : "MISMATCH");
    if (curl.exitCode() != 0 || !exact || out.value(1) != QStringLiteral("1")) return std::nullopt;
    return seconds;
}

// One upload by our client at `chunk` bytes per PATCH; its seconds, or
// nullopt on an error or a mismatch on the host.
std::optional<double> clientUpload(QNetworkAccessManager &network, const QString &base, const QString &key,
                                   const QString &path, qint64 chunk, const QByteArray &expected) {
    const auto auth = grant(network, base, key);
    if (!auth) return std::nullopt;
    TusUploader uploader;
    uploader.setChunkSize(chunk);
    QString uploadURL;
    TusUploader::Hooks hooks;
    hooks.onResumePoint = [&](const TusResumePoint &point) { uploadURL = point.uploadURL; };
    std::optional<CloudError> error;
    const double idle = statusMiB("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    QThread *worker = QThread::create([&] { error = uploader.upload(path, *auth, "bench", std::nullopt, hooks); });
    worker->start();
    worker->wait();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double peak = statusMiB("VmHWM:");
    delete worker;
    const QJsonObject host = checkAndDelete(network, base, *auth, uploadURL);
    const bool exact = host.value("sha256").toString().toLatin1() == expected;
    const qint64 size = QFileInfo(path).size();
    std::printf("  client, %3lld MiB chunks: %.2f s, %.0f MB/s, peak %.1f MiB above idle, host %s%s\n", chunk / MiB,
                seconds, size / 1e6 / seconds, peak - idle, exact ? "byte-exact" : "MISMATCH",
                error ? qPrintable(" — " + error->description) : "");
    if (error || !exact) return std::nullopt;
    return seconds;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL");
    if (base.isEmpty()) {
        std::printf("bench_tus_upload: run inside scripts/test-session (needs the fake web service)\n");
        return 0;
    }
    QTemporaryDir dir(QStringLiteral("/tmp/quibra-tus-bench-XXXXXX"));
    QNetworkAccessManager network;
    const QString key = QStringLiteral("bench-") + QString::number(QCoreApplication::applicationPid());

    // QUIBRA_BENCH_QUICK=1: the 1 GiB file only.
    const std::vector<qint64> sizes =
        qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") == 1 ? std::vector<qint64>{1} : std::vector<qint64>{1, 2};
    for (const qint64 gib : sizes) {
        const qint64 size = gib * 1024 * MiB;
        const QString path = dir.filePath(QStringLiteral("video-%1g.mp4").arg(gib));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return 1;
            QRandomGenerator random(11);
            QByteArray block(MiB, Qt::Uninitialized);
            for (qint64 left = size; left > 0; left -= MiB) {
                random.fillRange(reinterpret_cast<quint32 *>(block.data()), MiB / 4);
                file.write(block);
            }
        }
        const QByteArray expected = sha256(path);  // also warms the page cache

        const QString chunks = dir.filePath(QStringLiteral("chunks"));
        QDir().mkpath(chunks);
        QProcess::execute(QStringLiteral("split"), {QStringLiteral("-b"), QStringLiteral("16M"), QStringLiteral("-a"),
                                                    QStringLiteral("4"), path, chunks + QStringLiteral("/part-")});

        // curl and our client at 16 MiB chunks, interleaved, each going first
        // in turn; then our client once at 4 and 64 MiB.
        std::vector<double> curlRuns, clientRuns;
        bool exact = true;
        for (int run = 0; run < kRuns; ++run) {
            for (int side = 0; side < 2; ++side) {
                const bool curlTurn = (side + run) % 2 == 0;
                if (curlTurn) {
                    const std::optional<double> s = curlUpload(network, base, key, path, chunks, size, expected);
                    if (s)
                        curlRuns.push_back(*s);
                    else
                        exact = false;
                } else {
                    const std::optional<double> s = clientUpload(network, base, key, path, 16 * MiB, expected);
                    if (s)
                        clientRuns.push_back(*s);
                    else
                        exact = false;
                }
            }
        }
        const double curlSeconds = medianOf(curlRuns), clientSeconds = medianOf(clientRuns);
        std::printf("%lld GiB, 16 MiB PATCHes, median of %d: curl (one process, keep-alive) %.2f s, client %.2f s%s\n",
                    gib, kRuns, curlSeconds, clientSeconds, exact ? "" : " — some runs failed or mismatched");
        benchRow(std::to_string(gib) + " GiB video upload, 16 MiB chunks, vs curl keep-alive",
                 secondsText(clientSeconds), secondsText(curlSeconds),
                 exact ? ratioOf(clientSeconds, curlSeconds) : -1);
        if (gib == 1 && qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") != 1) {
            for (const qint64 chunk : {4 * MiB, 64 * MiB}) clientUpload(network, base, key, path, chunk, expected);
        }
        QDir(chunks).removeRecursively();
        QFile::remove(path);
    }
    return 0;
}
