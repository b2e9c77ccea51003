/*
 * Looks a file name up in an ordered list of folders and either returns its path or loads it as a
 * Qt plugin. Both searches test the canonical path, so links are resolved before ownership and
 * mode are checked. An earlier folder wins, and a rejected file only moves the search on.
 */
#include "platform/PluginFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>

#include <sys/stat.h>
#include <unistd.h>

namespace PluginFile {

QStringList searchFolders() {
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("QUIBRA_PLUGIN_DIR");
    if (!fromEnvironment.isEmpty()) folders << fromEnvironment;
    const QString programFolder = QCoreApplication::applicationDirPath();
    folders << programFolder << QDir(programFolder).filePath(QStringLiteral("../lib/quibra"));
    return folders;
}

bool isTrusted(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != getuid()) return false;
    // Mode 0755 passes; 0775 fails, because its group write bit remains after the mask.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QString findTrusted(const QString &fileName) {
    for (const QString &folder : searchFolders()) {
        const QFileInfo file(QDir(folder).filePath(fileName));
        if (file.isFile() && isTrusted(file.canonicalFilePath())) return file.canonicalFilePath();
    }
    return {};
}

Loaded loadQtPlugin(const QString &fileName) {
    Loaded out;
    for (const QString &folder : searchFolders()) {
        const QFileInfo file(QDir(folder).filePath(fileName));
        // When no folder has the file, `failure` keeps its initial `missing`.
        if (!file.isFile()) continue;
        out.path = file.canonicalFilePath();
        if (!isTrusted(out.path)) {
            // Stands only if no later folder offers an acceptable file; otherwise the load result
            // overwrites it.
            out.failure = Loaded::Failure::untrusted;
            continue;
        }
        // Never unloaded: objects the plugin made and threads it started
        // outlive any one window.
        QPluginLoader loader(out.path);
        // Destroying the loader on return does not unload the library, so `instance` stays valid.
        out.instance = loader.instance();
        out.failure = out.instance ? Loaded::Failure::none : Loaded::Failure::notLoadable;
        if (!out.instance) out.error = loader.errorString();
        return out;
    }
    return out;
}

}  // namespace PluginFile
