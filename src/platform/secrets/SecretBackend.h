#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

// Outcome of one secret-storage call.
struct SecretStatus {
    enum class Code { ok, notFound, failed };
    Code code = Code::ok;
    int platformCode = 0;  // the backend's own error number
    QString message;       // the backend's text for the error, never the secret

    bool ok() const { return code == Code::ok; }
    bool notFound() const { return code == Code::notFound; }
    static SecretStatus success() { return {}; }
};

// Per-user protected storage of small secrets (service + account → bytes).
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual SecretStatus read(const QString &service, const QString &account, QByteArray *data) = 0;
    using ReadDone = std::function<void(const SecretStatus &status, const QByteArray &data)>;
    // The same read without waiting for it: `done` runs later on the calling
    // thread, unless `context` went first. Here: read() at the next turn of
    // the event loop.
    virtual void readLater(const QString &service, const QString &account, QObject *context, ReadDone done) {
        QMetaObject::invokeMethod(
            context,
            [this, service, account, done = std::move(done)] {
                QByteArray data;
                const SecretStatus status = read(service, account, &data);
                done(status, data);
            },
            Qt::QueuedConnection);
    }
    // Replaces the data of an existing item or adds a new one.
    virtual SecretStatus write(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual SecretStatus remove(const QString &service, const QString &account) = 0;
};
