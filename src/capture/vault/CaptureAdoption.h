#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "platform/media/VideoProbe.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

// The rules by which a capture file found in a vault folder becomes a
// record: which names count where, the kind from the pixel size, and a
// recording's fields from what its file says. Pure functions, no I/O except
// creationDate(), which reads only what the caller's QFileInfo holds.
namespace CaptureAdoption {

enum class Place { media, saveFolder };
enum class Role { none, image, recording };

// What a file name is in a folder: Media takes "png" and "jpg"; the save
// folder "png", "jpg" and "jpeg" only while loose images are adopted, and
// "mp4" always. Extensions compare in lower case; hidden names never count.
Role roleOf(const QString &fileName, Place place, bool adoptsLooseImages);

// A Scroll Snip when the image is more than 2.2 times as tall as wide.
CaptureHistoryKind kindForPixelSize(const QSize &pixels);

// "720p" below 1920 wide, "1080p" below 3840, "4K" from there on.
QString resolutionLabel(int64_t width);

struct RecordingFields {
    int64_t width = 0;
    int64_t height = 0;
    int64_t duration = 0;
    int64_t fps = 60;
    QString resolution = QStringLiteral("720p");
};

// A recording's fields from its probe; without a probe (the file could not
// be read) or without a video track the size is 0×0 and the rate 60.
// Duration and rate round halves away from zero; a duration below one
// second is 0, a rate below one is 60.
RecordingFields recordingFields(const std::optional<VideoProbe::Info> &probe);

// When the capture was made as far as the file system knows: the birth
// time, else the last modification (many Linux file systems keep no birth
// time, and the scan time would make old captures look new), else `scanTime`.
QDateTime creationDate(const QFileInfo &file, const QDateTime &scanTime);

// The new record for an image of `pixels` at `path`: titled by its kind in
// Media, by its name without extension in the save folder.
CaptureHistoryRecord imageRecord(const QString &path, Place place, const QSize &pixels, const QDateTime &createdAt);
// The new record for a recording, titled by its file name.
CaptureHistoryRecord recordingRecord(const QString &path, const RecordingFields &fields, const QDateTime &createdAt);

// The form paths are compared in: absolute and cleaned, so "Saves/",
// "Saves/../Saves" and "Saves" name one folder.
QString comparablePath(const QString &path);

}  // namespace CaptureAdoption
