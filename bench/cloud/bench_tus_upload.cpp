// Video transfer figures: 1 GiB and 2 GiB files through the tus client to
// the fake video host (@tus/server over @tus/file-store on loopback; run
// inside scripts/test-session), with PATCH chunks of 4, 16 and 64 MiB:
// throughput, the client's peak memory above idle, and the ratio against
// curl doing the same POST + 16 MiB PATCH sequence in the same run, its
// PATCHes over one kept-alive connection; 5 interleaved runs, medians. Every
// transfer is checked on the host: byte for byte (SHA-256), and as many
// PATCHes over one connection for both sides; then it is deleted. The files
// live in /tmp and are removed at the end.
//
// QUIBRA_BENCH_BEFORE=<another build's bench_tus_upload> adds that build's
// client to the rotation (run as `--client-once FILE CHUNK_BYTES`), so two
// builds compare in the same minutes.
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 kChunk = 16 * MiB;  // the PATCH size of the compared runs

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

// What the host holds of one transfer: its bytes' digest, how many PATCHes
// it was sent, and over how many connections.
struct HostView {
    QByteArray sha256;
    int patches = 0;
    int connections = 0;

    // The same bytes in the same requests as every other transfer here.
    bool fair(const QByteArray &expected, qint64 size, qint64 chunk = kChunk) const {
        return sha256 == expected && patches == (size + chunk - 1) / chunk && connections == 1;
    }
    std::string text(const QByteArray &expected) const {
        char out[96];
        std::snprintf(out, sizeof out, "host %s, %d PATCHes over %d connection(s)",
                      sha256 == expected ? "byte-exact" : "MISMATCH", patches, connections);
        return out;
    }
};

// The host's view of the video, then the upload is deleted.
HostView checkAndDelete(QNetworkAccessManager &network, const QString &base, const QString &key,
                        const TusAuthorization &auth, const QString &uploadURL) {
    HostView view;
    const QByteArray file = request(network, "GET", QUrl(base + "/_control/tus-file?guid=" + auth.videoGuid), {});
    view.sha256 = QJsonDocument::fromJson(file).object().value("sha256").toString().toLatin1();
    const QByteArray sent = request(network, "GET", QUrl(base + "/_control/requests?scope=" + key), {});
    QSet<int> connections;
    for (const QJsonValue &entry : QJsonDocument::fromJson(sent).array()) {
        const QJsonObject record = entry.toObject();
        if (record.value("method").toString() != QLatin1String("PATCH")) continue;
        if (record.value("headers").toObject().value("videoid").toString() != auth.videoGuid) continue;
        ++view.patches;
        connections.insert(record.value("connection").toInt());
    }
    view.connections = int(connections.size());
    if (!uploadURL.isEmpty()) request(network, "DELETE", QUrl(uploadURL), grantHeaders(auth));
    return view;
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
// Without "Expect: 100-continue", whose wait would only slow curl down. The
// parts' sizes come from one stat, not one process per part.
// Prints the upload URL, then how many connections the PATCHes opened.
const char *kCurlScript = R"sh(
set -e
h=(-H "Expect:" -H "Tus-Resumable: 1.0.0" -H "AuthorizationSignature: $SIG" -H "AuthorizationExpire: $EXP" -H "VideoId: $GUID" -H "LibraryId: $LIB")
loc=$(curl -sSf -D - -o /dev/null -X POST "${h[@]}" -H "Upload-Length: $SIZE" "$ENDPOINT" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
url="$ORIGIN$loc"
args=()
off=0
parts=("$CHUNKS"/part-*)
sizes=($(stat -c %s "${parts[@]}"))
for i in "${!parts[@]}"; do
  [ "$off" -gt 0 ] && args+=(--next)
  args+=(-sSf -o /dev/null -w '%{num_connects}\n' -X PATCH "${h[@]}" -H "Upload-Offset: $off"
         -H "Content-Type: application/offset+octet-stream" -T "${parts[$i]}" "$url")
  off=$((off + sizes[$i]))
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

// One upload by curl (kCurlScript); its seconds, or nullopt when curl failed
// or the host's view differs from a fair transfer's.
std::optional<double> curlUpload(QNetworkAccessManager &network, const QString &base, const QString &key,
                                 const QString &chunks, qint64 size, const QByteArray &expected) {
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
    const HostView host = checkAndDelete(network, base, key, *auth, out.value(0));
    std::printf("  curl: %.2f s, %.0f MB/s, curl counted %s connection(s) for the PATCHes, exit %d, %s\n", seconds,
                size / 1e6 / seconds, qPrintable(out.value(1, "?")), curl.exitCode(), host.text(expected).c_str());
    if (curl.exitCode() != 0 || !host.fair(expected, size) || out.value(1) != QStringLiteral("1")) return std::nullopt;
    return seconds;
}

// One upload by our client at `chunk` bytes per PATCH; its seconds, or
// nullopt on an error or when the host's view differs from a fair
// transfer's.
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
    const HostView host = checkAndDelete(network, base, key, *auth, uploadURL);
    const qint64 size = QFileInfo(path).size();
    std::printf("  client, %3lld MiB chunks: %.2f s, %.0f MB/s, peak %.1f MiB above idle, %s%s\n", chunk / MiB, seconds,
                size / 1e6 / seconds, peak - idle, host.text(expected).c_str(),
                error ? qPrintable(" — " + error->description) : "");
    if (error || !host.fair(expected, size, chunk)) return std::nullopt;
    return seconds;
}

// One upload by another build's client (QUIBRA_BENCH_BEFORE), which checks
// its own transfer as clientUpload does; its seconds, or nullopt.
std::optional<double> beforeUpload(const QString &program, const QString &path) {
    QProcess before;
    before.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    before.start(program, {QStringLiteral("--client-once"), path, QString::number(kChunk)});
    before.waitForFinished(-1);
    const QString out = QString::fromUtf8(before.readAllStandardOutput());
    std::printf("  before:%s", qPrintable(out.section(':', 1)));
    bool ok = false;
    const double seconds = out.section(':', 1).section(',', 0, 0).trimmed().section(' ', 0, 0).toDouble(&ok);
    if (before.exitCode() != 0 || !ok) return std::nullopt;
    return seconds;
}

// The sides of one comparison: each run starts with the next one in turn.
struct Side {
    Side(const char *name, std::function<std::optional<double>()> upload) : name(name), upload(std::move(upload)) {}
    const char *name;
    std::function<std::optional<double>()> upload;
    std::vector<double> runs;
    bool allFair = true;
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL");
    if (base.isEmpty()) {
        std::printf("bench_tus_upload: run inside scripts/test-session (needs the fake web service)\n");
        return 0;
    }
    QNetworkAccessManager network;
    const QString key = QStringLiteral("bench-") + QString::number(QCoreApplication::applicationPid());

    // --client-once FILE CHUNK_BYTES: one upload by this build's client, for
    // another build's run of this bench.
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--client-once")) {
        const std::optional<double> s =
            clientUpload(network, base, key, args[2], args[3].toLongLong(), sha256(args[2]));
        return s ? 0 : 1;
    }

    QTemporaryDir dir(QStringLiteral("/tmp/quibra-tus-bench-XXXXXX"));
    const QString before = qEnvironmentVariable("QUIBRA_BENCH_BEFORE");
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

        // curl, our client (and the other build's) at 16 MiB chunks,
        // interleaved, each going first in turn; then our client once at 4
        // and 64 MiB.
        std::vector<Side> sides;
        sides.emplace_back("curl", [&] { return curlUpload(network, base, key, chunks, size, expected); });
        sides.emplace_back("client", [&] { return clientUpload(network, base, key, path, kChunk, expected); });
        if (!before.isEmpty()) sides.emplace_back("before", [&] { return beforeUpload(before, path); });
        for (int run = 0; run < kRuns; ++run) {
            for (size_t turn = 0; turn < sides.size(); ++turn) {
                Side &side = sides[(turn + size_t(run)) % sides.size()];
                if (const std::optional<double> s = side.upload())
                    side.runs.push_back(*s);
                else
                    side.allFair = false;
            }
        }
        const bool fair = std::all_of(sides.begin(), sides.end(), [](const Side &side) { return side.allFair; });
        const double curlSeconds = medianOf(sides[0].runs), clientSeconds = medianOf(sides[1].runs);
        std::printf("%lld GiB, 16 MiB PATCHes, median of %d: curl (one process, keep-alive) %.2f s, client %.2f s%s\n",
                    gib, kRuns, curlSeconds, clientSeconds, fair ? "" : " — some runs failed or were not fair");
        if (sides.size() > 2) {
            const double beforeSeconds = medianOf(sides[2].runs);
            std::printf("%lld GiB, before build %.2f s (%.2f x curl), this build %.2f s (%.2f x curl)\n", gib,
                        beforeSeconds, ratioOf(beforeSeconds, curlSeconds), clientSeconds,
                        ratioOf(clientSeconds, curlSeconds));
        }
        benchRow(std::to_string(gib) + " GiB video upload, 16 MiB chunks, vs curl keep-alive",
                 secondsText(clientSeconds), secondsText(curlSeconds), fair ? ratioOf(clientSeconds, curlSeconds) : -1);
        if (gib == 1 && qEnvironmentVariableIntValue("QUIBRA_BENCH_QUICK") != 1) {
            for (const qint64 chunk : {4 * MiB, 64 * MiB}) clientUpload(network, base, key, path, chunk, expected);
        }
        QDir(chunks).removeRecursively();
        QFile::remove(path);
    }
    return 0;
}
