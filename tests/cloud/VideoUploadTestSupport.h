#pragma once

#include "FakeService.h"

#include "cloud/DirectUploadReply.h"
#include "cloud/TusTypes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUrlQuery>

#include <functional>

// Files to upload and what the fake video host made of them.
struct VideoUploadFixture {
    static constexpr qint64 MiB = 1024 * 1024;

    FakeService service;
    QString scope = FakeService::newScope();
    QTemporaryDir dir;

    // A file of `size` bytes of seeded noise.
    QString makeFile(const QString &name, qint64 size, quint32 seed = 7) {
        const QString path = dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return {};
        QRandomGenerator random(seed);
        QByteArray block(MiB, Qt::Uninitialized);
        for (qint64 left = size; left > 0; left -= block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(left, block.size()));
        }
        return path;
    }

    static QByteArray sha256(const QString &path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return hash.result().toHex();
    }

    // What the host holds for a video: {length, offset, sha256}.
    QJsonObject hostFile(const QString &guid) {
        const auto body = service.get("/_control/tus-file?guid=" + QUrl::toPercentEncoding(guid));
        return body ? QJsonDocument::fromJson(*body).object() : QJsonObject();
    }

    // True when the host holds exactly the file's bytes for the video.
    bool hostHasExactly(const QString &guid, const QString &path) {
        const QJsonObject file = hostFile(guid);
        return file.value("offset").toInteger() == QFileInfo(path).size() &&
               file.value("sha256").toString().toLatin1() == sha256(path);
    }

    // A grant from the service's begin, as the direct upload gets it. Any
    // thread with a running event loop.
    static std::optional<TusAuthorization> grant(const QString &scope, const QString &guid = {}) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL") + "/api/video-upload-begin.php"));
        request.setRawHeader("X-Quibra-API-Key", scope.toUtf8());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QByteArray body = "title=t&resolution=1080p&duration=1&size_bytes=1";
        if (!guid.isEmpty()) body += "&video_guid=" + QUrl::toPercentEncoding(guid) + "&claim_token=c";
        QNetworkReply *reply = network.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const auto object = DirectUploadReply::parseObject(reply->readAll());
        delete reply;
        if (!object.ok()) return std::nullopt;
        const auto made = DirectUploadReply::grantFrom(*object.value);
        return made.value;
    }

    // The scope's requests to the video host: "POST", "HEAD", "PATCH@<offset>".
    QStringList hostRequests() {
        QStringList out;
        for (const QJsonValue &value : service.requests(scope)) {
            const QJsonObject request = value.toObject();
            if (request.value("endpoint").toString() != "/tus/files") continue;
            const QString method = request.value("method").toString();
            if (method == "PATCH") {
                out << "PATCH@" + request.value("headers").toObject().value("upload-offset").toString();
            } else {
                out << method;
            }
        }
        return out;
    }
    // The scope's requests to a service endpoint, with their form fields.
    QList<QJsonObject> serviceRequests(const QString &endpoint) {
        QList<QJsonObject> out;
        for (const QJsonValue &value : service.requests(scope)) {
            if (value.toObject().value("endpoint").toString() == endpoint) out << value.toObject();
        }
        return out;
    }

    bool armHost(const QString &method, QJsonObject fault, int times = 1) {
        fault["method"] = method;
        return service.arm(scope, "/tus/files", fault, times);
    }
};

// The unit of the upload tests' file sizes.
inline constexpr qint64 MiB = VideoUploadFixture::MiB;

// Runs `work` on a thread of its own and waits for it (the main thread's
// event loop turns meanwhile).
inline void runOnWorker(std::function<void()> work) {
    QThread *thread = QThread::create(std::move(work));
    thread->start();
    while (!thread->wait(10)) QCoreApplication::processEvents();
    delete thread;
}
