#include "support/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "support/PrivateFolder.h"

namespace AppPaths {

namespace {
QString envDir(const char *name, const QString &fallback) {
    const QString value = qEnvironmentVariable(name);
    // XDG says relative paths are invalid and must be ignored.
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return fallback;
}
}  // namespace

QString supportDir() {
    return envDir("XDG_DATA_HOME", QDir::homePath() + "/.local/share") + "/Quibra";
}

QString logsDir() {
    return supportDir() + "/Logs";
}

QString settingsFile() {
    return envDir("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/Quibra/Quibra.conf";
}

QString autostartDir() {
    return envDir("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/autostart";
}

QString moviesDir() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!dir.isEmpty() && dir != QDir::homePath()) return dir;
    return QDir::homePath() + "/Videos";
}

bool mayBePrivateDir(const QString &path) {
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QDir::cleanPath(path) != QLatin1String("/");
}

bool ensurePrivateDir(const QString &path) {
    if (!mayBePrivateDir(path)) return false;
    return PrivateFolder::ensure(QFile::encodeName(QDir::cleanPath(path)).toStdString());
}

QString privateTempDir() {
    // Only a runtime folder of this user's, closed to others: one on a
    // shared folder would hand our socket and upload bodies to its owner.
    const std::string runtime = PrivateFolder::runtimeDir();
    if (!runtime.empty()) {
        const QString dir = QDir::cleanPath(QFile::decodeName(QByteArray::fromStdString(runtime))) + "/quibra";
        if (ensurePrivateDir(dir)) return dir;
    }
    const QString dir = envDir("XDG_CACHE_HOME", QDir::homePath() + "/.cache") + "/Quibra/tmp";
    return ensurePrivateDir(dir) ? dir : QString();
}

bool isInside(const QString &path, const QString &dir, bool allowSame) {
    if (path.isEmpty() || dir.isEmpty()) return false;
    const QStringList p = QDir::cleanPath(QDir::fromNativeSeparators(path)).split('/');
    const QStringList d = QDir::cleanPath(QDir::fromNativeSeparators(dir)).split('/');
    if (p.size() < d.size() || (p.size() == d.size() && !allowSame)) return false;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (p[i] != d[i]) return false;
    }
    return true;
}

}  // namespace AppPaths
