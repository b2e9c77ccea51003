#pragma once

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

// The fake web service that scripts/test-session starts (tests/service): its
// address and shared secret, and its control path. Each test uses an API
// key of its own, which scopes the faults it arms and the requests it reads.
class FakeService {
public:
    FakeService()
        : url(qEnvironmentVariable("QUIBRA_TEST_SERVICE_URL")),
          secret(qEnvironmentVariable("QUIBRA_TEST_SERVICE_SECRET")) {}

    bool available() const { return !url.isEmpty(); }
    static QString newScope() { return QStringLiteral("key-") + QUuid::createUuid().toString(QUuid::Id128); }

    // The next `times` requests of `scope` to `endpoint` get this reply
    // (status, body, stallMs, drop, headers: see server.mjs).
    bool arm(const QString &scope, const QString &endpoint, QJsonObject fault, int times = 1) {
        fault[QStringLiteral("scope")] = scope;
        fault[QStringLiteral("endpoint")] = endpoint;
        if (times > 0) fault[QStringLiteral("times")] = times;
        return call(QStringLiteral("/_control/faults"), QJsonDocument(fault).toJson()).has_value();
    }

    QJsonArray requests(const QString &scope) {
        const auto body = call(QStringLiteral("/_control/requests?scope=") + QUrl::toPercentEncoding(scope), {}, false);
        return body ? QJsonDocument::fromJson(*body).array() : QJsonArray();
    }

    // How many of the scope's requests wait at the service on `hold` (a
    // fault armed with "hold"); -1 when the service does not answer.
    int held(const QString &scope, const QString &hold) {
        const auto body = call(QStringLiteral("/_control/held?scope=") + QUrl::toPercentEncoding(scope) +
                                   QStringLiteral("&hold=") + QUrl::toPercentEncoding(hold),
                               {}, false);
        return body ? QJsonDocument::fromJson(*body).object().value(QStringLiteral("held")).toInt(-1) : -1;
    }
    // Lets every request held on `hold` go on, and later ones pass.
    bool release(const QString &scope, const QString &hold) {
        return control(QStringLiteral("/_control/release"),
                       {{QStringLiteral("scope"), scope}, {QStringLiteral("hold"), hold}})
            .has_value();
    }

    // A control call with a JSON body (POST) or none (GET); the reply body.
    std::optional<QByteArray> control(const QString &path, const QJsonObject &body) {
        return call(path, QJsonDocument(body).toJson());
    }
    std::optional<QByteArray> get(const QString &path) { return call(path, {}, false); }

    QString url;
    QString secret;

private:
    std::optional<QByteArray> call(const QString &path, const QByteArray &body, bool post = true) {
        QNetworkRequest request(QUrl(url + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = post ? m_network.post(request, body) : m_network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        std::optional<QByteArray> out;
        if (reply->isFinished() && reply->error() == QNetworkReply::NoError) out = reply->readAll();
        reply->deleteLater();
        return out;
    }

    QNetworkAccessManager m_network;
};
