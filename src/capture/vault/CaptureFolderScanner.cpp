#include "capture/vault/CaptureFolderScanner.h"

#include "capture/vault/CaptureAdoption.h"
#include "capture/vault/CapturePng.h"
#include "platform/media/VideoProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace CaptureFolderScanner {

namespace {

using CaptureAdoption::Place;
using CaptureAdoption::Role;

// A recording's header is read in milliseconds; one on a stalled mount
// must not hold up the scan of everything else for long.
constexpr std::chrono::milliseconds kProbeTimeout{5000};
const QLatin1String kTemporaryMarker(".quibra-partial-");

bool cancelled(const Request &request) {
    return request.cancel && request.cancel->load(std::memory_order_relaxed);
}

// Adopts what `place`'s rules accept among the regular files of `folder`.
void scanFolder(const Request &request, const QSet<QString> &known, const QString &folder, Place place,
                QSet<QString> &taken, std::vector<CaptureHistoryRecord> &out) {
    if (folder.isEmpty()) return;
    QDir dir(folder);
    // Hidden entries are left out (no QDir::Hidden), and so are FIFOs,
    // devices and sockets (no QDir::System); symbolic links to regular
    // files stay, like the files they name.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    if (place == Place::saveFolder) {
        // Removing our own left-overs (".<name>.quibra-partial-<tag>") uses
        // the hidden listing.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith(QLatin1Char('.')) && name.indexOf(kTemporaryMarker, 1) > 0)
                QFile::remove(dir.filePath(name));
        }
    }
    for (const QFileInfo &entry : entries) {
        if (cancelled(request)) return;
        const Role role = CaptureAdoption::roleOf(entry.fileName(), place, request.adoptsLooseImages);
        if (role == Role::none || !entry.isFile()) continue;
        const QString path = CaptureAdoption::comparablePath(entry.filePath());
        if (known.contains(path) || taken.contains(path)) continue;
        const QDateTime createdAt = CaptureAdoption::creationDate(entry, request.scanTime);
        if (role == Role::image) {
            const std::optional<QSize> pixels = CapturePng::imagePixelSize(path);
            if (!pixels) continue;
            out.push_back(CaptureAdoption::imageRecord(path, place, *pixels, createdAt));
        } else {
            MediaReadOptions options;
            options.timeout = kProbeTimeout;
            options.cancel = request.cancel;
            const auto probe = VideoProbe::probe(path, options);
            using Code = MediaError::Code;
            if (!probe) {
                const Code code = probe.error().code;
                // Gone, swapped for something else, or the store is closing.
                if (code == Code::missing || code == Code::notRegularFile || code == Code::cancelled) continue;
            }
            const std::optional<VideoProbe::Info> info = probe ? std::optional(*probe) : std::nullopt;
            out.push_back(CaptureAdoption::recordingRecord(path, CaptureAdoption::recordingFields(info), createdAt));
        }
        taken.insert(path);
    }
}

}  // namespace

std::vector<CaptureHistoryRecord> scan(const Request &request) {
    std::vector<CaptureHistoryRecord> found;
    // Files adopted by this scan: a save folder that is the Media folder, or
    // spelt differently, must not adopt a file twice.
    QSet<QString> taken;
    // Compared as clean absolute paths: a folder spelt another way ("Saves/",
    // "a/../Saves") must not adopt a listed file a second time.
    QSet<QString> known;
    known.reserve(static_cast<qsizetype>(request.knownPaths.size()));
    for (const QString &path : request.knownPaths) known.insert(CaptureAdoption::comparablePath(path));
    scanFolder(request, known, request.mediaDirectory, Place::media, taken, found);
    scanFolder(request, known, request.saveDirectory, Place::saveFolder, taken, found);
    return found;
}

bool isRelocationTemporary(const QString &fileName) {
    return fileName.startsWith(QLatin1Char('.')) && fileName.contains(kTemporaryMarker);
}

}  // namespace CaptureFolderScanner
