#pragma once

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

}  // namespace PluginFile
