#include "cloud/CloudManager.h"
#include "support/WorkerPool.h"

#include "cloud/ServiceReply.h"
#include "cloud/SnipMultipartBody.h"
#include "cloud/UploadCenter.h"
#include "core/ServiceConfig.h"
#include "support/AppLog.h"
#include "support/AppPaths.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLocale>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

struct CloudManager::SnipJob {
    QUrl endpoint;
    QString secret;
    QString apiKey;
    std::optional<QString> subtitle;
    std::optional<QString> title;
    std::optional<QString> caption;
    SnipUploader::Completion completion;
    QUuid hudID;
    QString bodyPath;
    QString boundary;
};

namespace {

SnipUploadError toSnipError(const CloudError &error) {
    return {error.domain, error.code, error.description};
}

CloudError transportError(int networkError) {
    return CloudError{QStringLiteral("QNetworkReply"), networkError, CloudManager::transportDescription(networkError)};
}

}  // namespace

CloudManager::CloudManager(const ServiceConfig &config, UploadCenter &center, QString bodyDirectory, QObject *parent)
    : QObject(parent), m_config(config), m_center(center), m_bodyDirectory(std::move(bodyDirectory)) {
    m_workers.setMaxThreadCount(2);
}

CloudManager::~CloudManager() {
    // Workers post back to this object; once they are done, Qt drops the
    // posts still queued for it.
    m_workers.waitForDone();
}

QString CloudManager::bodyDirectory() const {
    return m_bodyDirectory.isEmpty() ? AppPaths::privateTempDir() : m_bodyDirectory;
}

std::optional<QByteArray> CloudManager::encodePng(const QImage &image) {
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image) || png.isEmpty()) return std::nullopt;
    return png;
}

QString CloudManager::transportDescription(int networkError) {
    switch (QNetworkReply::NetworkError(networkError)) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return QStringLiteral("Couldn't reach the server.");
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
        case QNetworkReply::ProxyTimeoutError:
            return QStringLiteral("The server took too long to answer.");
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("Couldn't make a secure connection to the server.");
        case QNetworkReply::RemoteHostClosedError:
            return QStringLiteral("The server closed the connection.");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
            return QStringLiteral("The network connection was lost.");
        default:
            return QStringLiteral("Couldn't talk to the server.");
    }
}

QNetworkRequest CloudManager::request(const QUrl &url) const {
    QNetworkRequest request(url);
    // A redirect would carry our headers (and on 307/308 the body) wherever
    // the reply points; the service never needs one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(m_requestTimeoutMs);
    return request;
}

void CloudManager::collect(QNetworkReply *reply, int deadlineMs, std::function<void(const Reply &)> done) {
    auto result = std::make_shared<Reply>();
    // Qt buffers no more than the reply may hold before we read it.
    reply->setReadBufferSize(ServiceReply::kMaxReplyBytes + 1);
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, result] {
        result->timedOut = true;
        reply->abort();
    });
    deadline->start(deadlineMs);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, result] {
        if (result->tooLarge) return;
        result->body += reply->read(ServiceReply::kMaxReplyBytes + 1 - result->body.size());
        if (result->body.size() > ServiceReply::kMaxReplyBytes) {
            result->tooLarge = true;
            reply->abort();
        }
    });
    NetworkReplyEvents::onFinished(reply, this, [reply, result, done = std::move(done)] {
        reply->deleteLater();
        if (!result->tooLarge) {
            result->body += reply->read(ServiceReply::kMaxReplyBytes + 1 - result->body.size());
            if (result->body.size() > ServiceReply::kMaxReplyBytes) result->tooLarge = true;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result->status = status.isValid() ? status.toInt() : 0;
        result->networkError = int(reply->error());
        if (result->timedOut) result->networkError = int(QNetworkReply::TimeoutError);
        done(*result);
    });
}

void CloudManager::uploadSnip(const QImage &image, const QString &apiKey, const std::optional<QString> &hudSubtitle,
                              const std::optional<QString> &title, const std::optional<QString> &caption,
                              SnipUploader::Completion completion) {
    if (image.isNull()) {
        completion(
            SnipUploadResult::failure(toSnipError(CloudError::make(QStringLiteral("Failed to convert image to PNG")))));
        return;
    }
    const auto endpoint = m_config.endpoint(QString::fromLatin1(kSnipPath));
    if (!endpoint) {
        completion(
            SnipUploadResult::failure(toSnipError(CloudError::make(QStringLiteral("Invalid snip endpoint URL."), -1))));
        return;
    }
    auto job = std::make_shared<SnipJob>();
    job->endpoint = *endpoint;
    job->secret = m_config.sharedSecret();
    job->apiKey = apiKey;
    job->subtitle = hudSubtitle;
    job->title = title;
    job->caption = caption;
    job->completion = std::move(completion);
    // Encoding a tall capture takes seconds: never on the caller's thread.
    WorkerPool::start([this, job, image] { prepareSnip(job, image); }, &m_workers);
}

// On a worker: the PNG, the HUD entry, the body file.
void CloudManager::prepareSnip(std::shared_ptr<SnipJob> job, const QImage &image) {
    const auto png = encodePng(image);
    if (!png) {
        // Nothing was shown yet, so nothing is shown now.
        job->completion(
            SnipUploadResult::failure(toSnipError(CloudError::make(QStringLiteral("Failed to convert image to PNG")))));
        return;
    }
    job->hudID = m_center.begin(UploadKind::snip, job->subtitle);
    job->boundary = SnipMultipartBody::newBoundary();
    const QSizeF points = image.deviceIndependentSize();
    SnipMultipartBody::Fields fields{int(points.width()), int(points.height()), job->apiKey,
                                     job->title,          job->caption,         job->boundary};
    const auto written = SnipMultipartBody::write(bodyDirectory(), *png, fields);
    if (!written.ok()) {
        const CloudError error = CloudError::make(QStringLiteral("Could not prepare the image for upload."));
        logg(LogArea::cloud, QStringLiteral("snip upload body not written — %1")
                                 .arg(safeLogDescription(std::error_code(written.error, std::generic_category()))));
        m_center.fail(job->hudID, error.description);
        job->completion(SnipUploadResult::failure(toSnipError(error)));
        return;
    }
    job->bodyPath = written.path;
    QMetaObject::invokeMethod(
        this, [this, job] { startSnipRequest(job); }, Qt::QueuedConnection);
}

void CloudManager::startSnipRequest(std::shared_ptr<SnipJob> job) {
    auto end = [this, job](SnipUploadResult result) {
        QFile::remove(job->bodyPath);
        if (result.ok()) {
            m_center.finish(job->hudID, ActiveUpload::Phase::succeeded, UploadCenter::kSuccessLinger);
        } else {
            m_center.fail(job->hudID, result.error.description);
        }
        job->completion(std::move(result));
    };

    auto *body = new QFile(job->bodyPath);
    if (!body->open(QIODevice::ReadOnly)) {
        delete body;
        end(SnipUploadResult::failure(
            toSnipError(CloudError::make(QStringLiteral("Could not prepare the image for upload.")))));
        return;
    }
    QNetworkRequest req = request(job->endpoint);
    req.setRawHeader("X-Quibra-Secret", job->secret.toUtf8());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("multipart/form-data; boundary=") + job->boundary);
    req.setHeader(QNetworkRequest::ContentLengthHeader, body->size());
    QNetworkReply *reply = m_network.get().post(req, body);
    body->setParent(reply);

    const QUuid hudID = job->hudID;
    NetworkReplyEvents::onUploadProgress(reply, this, [this, hudID](qint64 sent, qint64 total) {
        if (total <= 0) return;
        double fraction = double(sent) / double(total);
        if (!std::isfinite(fraction) || fraction < 0) fraction = 0;
        // Short of full until the service has answered.
        m_center.update(hudID, std::min(fraction, 0.99));
    });
    const QUrl base = job->endpoint.adjusted(QUrl::RemovePath);
    collect(reply, kUploadDeadlineMs, [end, base](const Reply &r) {
        if (r.tooLarge) {
            end(SnipUploadResult::failure(
                toSnipError(CloudError::make(QStringLiteral("Unexpected response from server.")))));
        } else if (r.status == 0) {
            end(SnipUploadResult::failure(toSnipError(transportError(r.networkError))));
        } else if (r.status >= 300 && r.status < 400) {
            end(SnipUploadResult::failure(
                toSnipError(CloudError::make(QStringLiteral("Unexpected response from server."), r.status))));
        } else {
            const auto outcome = ServiceReply::parseSnip(r.body, r.status, base);
            end(outcome.link ? SnipUploadResult::success(*outcome.link)
                             : SnipUploadResult::failure(toSnipError(outcome.error)));
        }
    });
}

void CloudManager::postForm(const QString &url, const FormEncoding::Fields &fields, FormPoster::Completion completion) {
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.isRelative() || !ServiceConfig::isAllowedURL(target)) {
        if (completion) completion(CloudError::make(QStringLiteral("Invalid metadata endpoint URL.")));
        return;
    }
    const QByteArray body = FormEncoding::encode(fields);
    if (QThread::currentThread() == thread()) {
        startForm(target, body, std::move(completion));
    } else {
        QMetaObject::invokeMethod(
            this, [this, target, body, completion = std::move(completion)] { startForm(target, body, completion); },
            Qt::QueuedConnection);
    }
}

void CloudManager::startForm(const QUrl &url, const QByteArray &body, FormPoster::Completion completion) {
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network.get().post(req, body);
    collect(reply, m_requestTimeoutMs, [completion = std::move(completion)](const Reply &r) {
        if (!completion) return;
        if (r.status == 0) {
            completion(transportError(r.networkError));
        } else if (r.tooLarge || (r.status >= 300 && r.status < 400)) {
            completion(CloudError::make(QStringLiteral("Server rejected the metadata update."), r.status));
        } else {
            completion(ServiceReply::parseForm(r.body));
        }
    });
}

void CloudManager::sweepOrphanedUploadBodies(const QString &directory) {
    const QString dir = directory.isEmpty() ? AppPaths::privateTempDir() : directory;
    if (dir.isEmpty()) return;
    const auto swept = SnipMultipartBody::sweep(dir);
    if (swept.count == 0) return;
    logg(LogArea::cloud, QStringLiteral("swept %1 orphaned upload %2 — freed %3")
                             .arg(swept.count)
                             .arg(swept.count == 1 ? QStringLiteral("body") : QStringLiteral("bodies"))
                             .arg(QLocale::c().formattedDataSize(swept.bytes, 1, QLocale::DataSizeSIFormat)));
}
