#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the vault reads back from capture files: the picture at its recorded
// point size, the size as the user reads it, and the space a list of files
// takes. Pure file reads, any thread.
namespace CaptureFileFacts {

// The capture's image with its recorded point size; nullopt for recordings
// and unreadable files.
std::optional<QImage> image(const CaptureHistoryRecord &record);
// The file's size in decimal units ("1.2 MB"); nullopt when it is gone.
std::optional<QString> sizeString(const QString &path);
// The bytes the files that exist take together.
int64_t totalBytes(const QStringList &paths);
QStringList paths(const std::vector<CaptureHistoryRecord> &records);

}  // namespace CaptureFileFacts
