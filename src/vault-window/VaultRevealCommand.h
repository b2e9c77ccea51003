#pragma once

#include <QString>

#include <functional>

class FileRevealer;
class QMessageBox;
class QWidget;

// Show in Folder for the vault window: the file manager shows the file, or
// the folder opens. When neither answers the user is not left guessing: a
// notice names the folder and offers to copy its path. Main thread only.
namespace VaultRevealCommand {

using CopyText = std::function<void(const QString &)>;

// Reveals `filePath`; on failure shows the notice over `parent` (or the
// active window). `copy` takes the path to the clipboard; empty: Qt's.
void reveal(FileRevealer *revealer, const QString &filePath, CopyText copy, QWidget *parent);

// The notice for a folder that could not be shown; it closes itself.
QMessageBox *showFailure(const QString &folder, CopyText copy, QWidget *parent);

}  // namespace VaultRevealCommand
