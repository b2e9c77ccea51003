#pragma once

#include <QString>

class QMimeData;

// A capture's file as the clipboard carries files: a URI list (which file
// managers, chat and mail programs paste as the file), GNOME's copied-files
// list (which its file manager pastes as a copy) and the path as text.
namespace VaultFileClipboard {

// A new object for QClipboard::setMimeData, which takes ownership.
QMimeData *mimeDataForFile(const QString &filePath);

}  // namespace VaultFileClipboard
