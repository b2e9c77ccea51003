/*
 * Keeps secrets in a hash and lets a test make reads, writes or removals fail through public
 * flags. The first argument of each operation is ignored, so entries are told apart by account
 * alone.
 */
#pragma once

#include "platform/secrets/SecretBackend.h"

#include <QHash>

#include <functional>

// In-memory secret service with switchable failures, for the settings and
// secret-store tests.
class FakeSecretBackend : public SecretBackend {
public:
    QHash<QString, QByteArray> items;  // account → data
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    int writes = 0;
    int removes = 0;
    // Runs at the start of every read.
    std::function<void()> onRead;

    SecretStatus read(const QString &, const QString &account, QByteArray *data) override {
        // Runs before the flag and the lookup, so the hook can still change the outcome of this
        // very read.
        if (onRead) onRead();
        if (failReads) return failure();
        if (!items.contains(account)) return {SecretStatus::Code::notFound, 0, QString()};
        *data = items.value(account);
        return SecretStatus::success();
    }
    SecretStatus write(const QString &, const QString &account, const QByteArray &data) override {
        // Counted before the failure check, so refused attempts are included, as they are in
        // remove().
        ++writes;
        if (failWrites) return failure();
        items.insert(account, data);
        return SecretStatus::success();
    }
    SecretStatus remove(const QString &, const QString &account) override {
        ++removes;
        if (failRemoves) return failure();
        // An absent account gives notFound, not success.
        if (!items.remove(account)) return {SecretStatus::Code::notFound, 0, QString()};
        return SecretStatus::success();
    }

private:
    static SecretStatus failure() { return {SecretStatus::Code::failed, 2, QStringLiteral("The keyring is locked")}; }
};
