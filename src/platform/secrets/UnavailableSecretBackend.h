#pragma once

#include "platform/secrets/SecretBackend.h"

// No secret storage: reads find nothing, writes and removals fail with the
// reason, so a key is never kept anywhere less safe.
class UnavailableSecretBackend : public SecretBackend {
public:
    explicit UnavailableSecretBackend(QString reason) : m_reason(std::move(reason)) {}

    SecretStatus read(const QString &, const QString &, QByteArray *) override {
        return {SecretStatus::Code::notFound, 0, m_reason};
    }
    SecretStatus write(const QString &, const QString &, const QByteArray &) override { return failed(); }
    SecretStatus remove(const QString &, const QString &) override { return failed(); }

private:
    SecretStatus failed() const { return {SecretStatus::Code::failed, -1, m_reason}; }

    QString m_reason;
};
