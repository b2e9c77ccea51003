/*
 * Decides whether a folder may be used for saving, from the cheapest test to the one that touches
 * the disk: it exists, lies outside the vault, and accepts a real file.
 */
#include "windows/preferences/SaveFolderCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace SaveFolderCheck {

namespace {

QString resolved(const QString &path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; the absolute path then serves,
    // with links unresolved.
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

}  // namespace

bool isInside(const QString &path, const QString &folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString inner = resolved(path);
    const QString outer = resolved(folder);
    // The added slash keeps siblings apart: "/a/vault-old" is not inside "/a/vault".
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

std::optional<QString> refusal(const QString &folder, const QString &vaultRoot) {
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return QStringLiteral("That folder doesn't exist anymore. Choose another one.");
    // An empty vaultRoot makes isInside() false, which skips this test.
    if (isInside(folder, vaultRoot)) {
        return QStringLiteral(
            "That folder belongs to the Capture Vault, which clears out old captures. "
            "Choose a folder of your own.");
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quibra-write-check-XXXXXX")));
    // Writes are buffered, so a full disk may show up only at the flush. The probe file is removed
    // when it goes out of scope.
    if (!probe.open() || probe.write("ok", 2) != 2 || !probe.flush()) {
        return QStringLiteral("Quibra can't save files in that folder. Choose a folder you can write to.");
    }
    return std::nullopt;
}

}  // namespace SaveFolderCheck
