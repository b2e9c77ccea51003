// Video transfer figures: 1 GiB and 2 GiB files through the tus client to
// the fake video host (@tus/server over @tus/file-store on loopback; run
// inside scripts/test-session), with PATCH chunks of 4, 16 and 64 MiB:
// throughput, the client's peak memory above idle, and the ratio against
// curl doing the same POST + 16 MiB PATCH sequence in the same run. Every
// transfer is checked byte for byte on the host (SHA-256) and deleted
// after. The files live in /tmp and are removed at the end.
#include "common/ProcessMemory.h"
#include "cloud/DirectUploadReply.h"
#include "cloud/TusUploader.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

// curl: POST, then one PATCH per 16 MiB chunk (read by dd from the page
// cache), each a curl process of its own as a shell script would run it;
// without "Expect: 100-continue", whose wait would only slow curl down.
const char *kCurlScript = R"sh(
set -e
h=(-H "Expect:" -H "Tus-Resumable: 1.0.0" -H "AuthorizationSignature: $SIG" -H "AuthorizationExpire: $EXP" -H "VideoId: $GUID" -H "LibraryId: $LIB")
loc=$(curl -sS -D - -o /dev/null -X POST "${h[@]}" -H "Upload-Length: $SIZE" "$ENDPOINT" | tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
url="$ORIGIN$loc"
off=0
chunk=$((16*1024*1024))
while [ "$off" -lt "$SIZE" ]; do
  dd if="$FILE" bs=1M skip=$((off/1048576)) count=16 status=none |
    curl -sS -o /dev/null -X PATCH "${h[@]}" -H "Upload-Offset: $off" \
      -H "Content-Type: application/offset+octet-stream" --data-binary @- "$url"
  off=$((off+chunk))
  [ "$off" -gt "$SIZE" ] && off=$SIZE
done
echo "$url"
)sh";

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

    for (const qint64 gib : {qint64(1), qint64(2)}) {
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

        // curl first, then the client at each chunk size.
        double curlSeconds = 0;
        {
            const auto auth = grant(network, base, key);
            if (!auth) return 1;
            QProcess curl;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("SIG", auth->signature);
            env.insert("EXP", QString::number(auth->expire));
            env.insert("GUID", auth->videoGuid);
            env.insert("LIB", auth->libraryId);
            env.insert("SIZE", QString::number(size));
            env.insert("ENDPOINT", auth->endpoint.toString());
            env.insert("ORIGIN", auth->endpoint.adjusted(QUrl::RemovePath).toString());
            env.insert("FILE", path);
            curl.setProcessEnvironment(env);
            QElapsedTimer timer;
            timer.start();
            curl.start("bash", {"-c", kCurlScript});
            curl.waitForFinished(-1);
            curlSeconds = timer.nsecsElapsed() / 1e9;
            const QString url = QString::fromUtf8(curl.readAllStandardOutput()).trimmed();
            const QJsonObject host = checkAndDelete(network, base, *auth, url);
            std::printf("%lld GiB curl (16 MiB PATCHes): %.2f s, %.0f MB/s, host %s\n", gib, curlSeconds,
                        size / 1e6 / curlSeconds,
                        host.value("sha256").toString().toLatin1() == expected ? "byte-exact" : "MISMATCH");
        }
        for (const qint64 chunk : {4 * MiB, 16 * MiB, 64 * MiB}) {
            const auto auth = grant(network, base, key);
            if (!auth) return 1;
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
            QThread *worker =
                QThread::create([&] { error = uploader.upload(path, *auth, "bench", std::nullopt, hooks); });
            worker->start();
            worker->wait();
            const double seconds = timer.nsecsElapsed() / 1e9;
            const double peak = statusMiB("VmHWM:");
            delete worker;
            const QJsonObject host = checkAndDelete(network, base, *auth, uploadURL);
            std::printf(
                "%lld GiB client, %3lld MiB chunks: %.2f s, %.0f MB/s, %.2fx curl, peak %.1f MiB above idle, "
                "host %s%s\n",
                gib, chunk / MiB, seconds, size / 1e6 / seconds, curlSeconds / seconds, peak - idle,
                host.value("sha256").toString().toLatin1() == expected ? "byte-exact" : "MISMATCH",
                error ? qPrintable(" — " + error->description) : "");
        }
        QFile::remove(path);
    }
    return 0;
}
