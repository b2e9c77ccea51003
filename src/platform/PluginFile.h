#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Where the optional parts of the program (video and camera, the web page
// engine) are looked for, and which files may be loaded as code.
namespace PluginFile {

// $QUIBRA_PLUGIN_DIR, beside the program, and ../lib/quibra beside the
// program's folder (the installed layout).
QStringList searchFolders();

// Code is loaded only from a regular file that the user or root owns and
// nobody else can change.
bool isTrusted(const QString &path);

// The first `fileName` in searchFolders() that isTrusted() allows; empty
// when there is none.
QString findTrusted(const QString &fileName);

// The first `fileName` in searchFolders(), loaded as a Qt plugin and kept
// loaded for the rest of the run. A file that fails isTrusted() is passed
// over; one that is found but can't be loaded ends the search.
struct Loaded {
    enum class Failure { none, missing, untrusted, notLoadable };
    QObject *instance = nullptr;
    Failure failure = Failure::missing;
    QString path;   // the file last considered
    QString error;  // the plugin loader's, for notLoadable
};
Loaded loadQtPlugin(const QString &fileName);

}  // namespace PluginFile
