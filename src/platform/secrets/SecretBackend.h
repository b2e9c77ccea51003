#pragma once

#include <QByteArray>
#include <QString>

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
    // Replaces the data of an existing item or adds a new one.
    virtual SecretStatus write(const QString &service, const QString &account, const QByteArray &data) = 0;
    virtual SecretStatus remove(const QString &service, const QString &account) = 0;
};
