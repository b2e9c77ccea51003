/*
 * Reads, writes and deletes secrets through a SecretBackend, and moves those still in legacy files
 * into it. string() and stringLater() differ only in how the backend's answer arrives: both pass
 * it through keychainString() and then settled(), which turns to the legacy file when no usable
 * value came back. Values aren't cached, so each read asks the backend again.
 */
#include "core/SecretStore.h"

#include "support/AppLog.h"
#include "platform/secrets/SecretBackend.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <unistd.h>

namespace {

QString describe(const SecretStatus &status) {
    // The backend's message names the failing service call, never the data.
    const QString text = status.message.isEmpty() ? QStringLiteral("unknown") : status.message;
    return text + " (" + QString::number(status.platformCode) + ")";
}

std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    // Bytes that aren't valid UTF-8 are refused as a whole, so a secret with replacement
    // characters is never returned.
    if (decoder.hasError()) return std::nullopt;
    return text;
}

}  // namespace

SecretStore::SecretStore(SecretBackend &backend, QString legacyDir)
    : m_backend(backend), m_legacyDir(std::move(legacyDir)) {}

QString SecretStore::legacyFilePath(const QString &account) const {
    QString name = account;
    // A slash would otherwise point into a subfolder: "a/b" becomes "a_b.secret".
    name.replace('/', '_');
    return m_legacyDir + "/" + name + ".secret";
}

std::optional<QString> SecretStore::keychainString(const SecretStatus &status, const QByteArray &data) {
    // A missing entry is an ordinary result and isn't logged, unlike a failed read.
    if (status.notFound()) return std::nullopt;
    if (!status.ok()) {
        logg(LogArea::app, "keychain read failed — " + describe(status));
        return std::nullopt;
    }
    auto text = decodeUtf8(data);
    if (!text) {
        logg(LogArea::app, QStringLiteral("keychain read returned something that isn't a UTF-8 string"));
        return std::nullopt;
    }
    return text;
}

std::optional<QString> SecretStore::string(const QString &account) {
    QByteArray data;
    const SecretStatus status = m_backend.read(kService, account, &data);
    return settled(account, keychainString(status, data));
}

void SecretStore::stringLater(const QString &account, QObject *context,
                              std::function<void(const std::optional<QString> &)> then) {
    m_backend.readLater(kService, account, context,
                        [this, account, then = std::move(then)](const SecretStatus &status, const QByteArray &data) {
                            then(settled(account, keychainString(status, data)));
                        });
}

std::optional<QString> SecretStore::settled(const QString &account, const std::optional<QString> &stored) {
    if (stored) {
        const QString trimmed = stored->trimmed();
        // A stored value of nothing but whitespace counts as missing, and the legacy file is
        // tried.
        if (!trimmed.isEmpty()) return trimmed;
    }

    const QString legacy = legacyFilePath(account);
    QFile file(legacy);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto text = decodeUtf8(file.readAll());
    file.close();
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;

    // The file is deleted only after the backend has taken the value; if the write fails, the file
    // stays and a later read tries the move again. The caller gets the secret either way.
    if (write(trimmed, account)) {
        if (::unlink(QFile::encodeName(legacy).constData()) != 0 && errno != ENOENT) {
            logg(LogArea::app, "secret delete failed — " + QString::number(errno));
        }
        logg(LogArea::app, QStringLiteral("secret moved from the legacy file into the keychain"));
    }
    return trimmed;
}

bool SecretStore::write(const QString &value, const QString &account) {
    const SecretStatus status = m_backend.write(kService, account, value.toUtf8());
    if (status.ok()) return true;
    logg(LogArea::app, "secret write failed — " + QString::number(status.platformCode));
    return false;
}

bool SecretStore::deleteSecret(const QString &account) {
    bool ok = true;
    // A failure here doesn't end the deletion: the legacy file is still removed, as a later read
    // would otherwise move the secret back into the backend. Something already absent counts as
    // deleted in both places.
    const SecretStatus status = m_backend.remove(kService, account);
    if (!status.ok() && !status.notFound()) {
        logg(LogArea::app, "keychain delete failed — " + describe(status));
        ok = false;
    }
    const QByteArray legacy = QFile::encodeName(legacyFilePath(account));
    if (::unlink(legacy.constData()) != 0 && errno != ENOENT) {
        logg(LogArea::app, "secret delete failed — " + QString::number(errno));
        ok = false;
    }
    return ok;
}
