#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// Finds capture files that no record names: images in the vault's Media
// folder, and in the save folder images (while captures are saved there)
// and recordings. Reads only the file system; runs on the sync queue.
namespace CaptureFolderScanner {

struct Request {
    // Paths the vault already lists, as its records spell them.
    std::vector<QString> knownPaths;
    QString mediaDirectory;
    QString saveDirectory;
    bool adoptsLooseImages = false;
    QDateTime scanTime;
    // Set when the store goes away: the scan stops between files.
    std::shared_ptr<const std::atomic_bool> cancel;
};

// New records in the order the folders list their files (Media first).
// Only regular files directly in each folder count; hidden names, other
// extensions and images whose size cannot be read are skipped. A recording
// that cannot be read is still adopted, with the fields of one without a
// video track.
std::vector<CaptureHistoryRecord> scan(const Request &request);

// Left-over temporaries of a relocation cut short (see CaptureRelocator):
// hidden, so never adopted, and removed at the next scan of their folder.
bool isRelocationTemporary(const QString &fileName);

}  // namespace CaptureFolderScanner
