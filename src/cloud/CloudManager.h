#pragma once

#include "capture/vault/SnipUploader.h"
#include "cloud/FormPoster.h"
#include "core/NetworkReplyEvents.h"

#include <QNetworkRequest>
#include <QObject>
#include "support/LocalThreadPool.h"
#include <QUrl>
#include <QUuid>

class QNetworkReply;
class ServiceConfig;
class UploadCenter;

// Talks to the web service for everything that is not a video transfer:
// snip uploads (a multipart form streamed from a private body file, with an
// entry in the upload HUD) and small form posts. Uploads share nothing but
// the progress model.
//
// Every request goes only to the configured service (https, or http to this
// machine), follows no redirect (a redirect could carry the key or secret
// anywhere), reads at most 1 MiB of reply, and ends after 60 s without
// progress. Neither keys nor the secret nor addresses are ever logged.
//
// uploadSnip() and postForm() may be called from any thread; requests run on
// the manager's thread (the main thread), PNG encoding and body writing on
// workers the destructor waits for. Completions run on the manager's thread,
// except the early failures, which run at once on the caller's thread.
class CloudManager : public QObject, public SnipUploader, public FormPoster {
    Q_OBJECT
public:
    static constexpr const char *kSnipPath = "/quibra/quibra.php";
    static constexpr int kRequestTimeoutMs = 60000;
    static constexpr int kUploadDeadlineMs = 600000;

    // `config` and `center` must outlive the manager. Body files go to
    // `bodyDirectory` (the private temporary folder when empty).
    CloudManager(const ServiceConfig &config, UploadCenter &center, QString bodyDirectory = {},
                 QObject *parent = nullptr);
    ~CloudManager() override;

    void uploadSnip(const QImage &image, const QString &apiKey, const std::optional<QString> &hudSubtitle,
                    const std::optional<QString> &title, const std::optional<QString> &caption,
                    SnipUploader::Completion completion) override;
    void postForm(const QString &url, const FormEncoding::Fields &fields, FormPoster::Completion completion) override;

    // Deletes the request bodies an earlier run left behind and logs what it
    // freed (nothing when there was nothing). Main thread, at launch.
    static void sweepOrphanedUploadBodies(const QString &directory = {});

    // For tests: the time without progress after which a request fails.
    void setRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }
    QString bodyDirectory() const;

    // The capture as PNG bytes; nullopt when it cannot be encoded.
    static std::optional<QByteArray> encodePng(const QImage &image);
    // Our own short text for a transport failure (Qt's own names the address).
    static QString transportDescription(int networkError);

private:
    struct SnipJob;
    // What came back for one request.
    struct Reply {
        int status = 0;  // 0: no HTTP answer at all
        int networkError = 0;
        QByteArray body;
        bool tooLarge = false;
        bool timedOut = false;
    };
    void prepareSnip(std::shared_ptr<SnipJob> job, const QImage &image);
    void startSnipRequest(std::shared_ptr<SnipJob> job);
    void startForm(const QUrl &url, const QByteArray &body, FormPoster::Completion completion);
    // Reads `reply` (capped, with a deadline) and hands the outcome to `done`.
    void collect(QNetworkReply *reply, int deadlineMs, std::function<void(const Reply &)> done);
    QNetworkRequest request(const QUrl &url) const;

    const ServiceConfig &m_config;
    UploadCenter &m_center;
    QString m_bodyDirectory;
    OnDemandNetworkAccess m_network;
    LocalThreadPool m_workers;
    int m_requestTimeoutMs = kRequestTimeoutMs;
};
