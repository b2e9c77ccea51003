/*
 * Turns a file's name, folder, pixel size, probe and dates into a history record and keeps no
 * state between calls. A caller asks roleOf() whether the name counts, checks comparablePath()
 * against the paths it has, then builds the record: imageRecord() from a pixel size, or
 * recordingRecord() from what recordingFields() made of the probe. Each record gets a fresh id, so
 * skipping files already listed is up to the caller.
 */
#include "capture/vault/CaptureAdoption.h"

#include "support/Numeric.h"

#include <QDir>

namespace CaptureAdoption {

// Only the text after the last dot decides: "a.PNG" is taken as "png", while "a.png.tmp" has the
// suffix "tmp" and gets Role::none.
Role roleOf(const QString &fileName, Place place, bool adoptsLooseImages) {
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.'))) return Role::none;
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (place == Place::media) {
        return extension == QLatin1String("png") || extension == QLatin1String("jpg") ? Role::image : Role::none;
    }
    if (extension == QLatin1String("mp4")) return Role::recording;
    const bool image =
        extension == QLatin1String("png") || extension == QLatin1String("jpg") || extension == QLatin1String("jpeg");
    return image && adoptsLooseImages ? Role::image : Role::none;
}

CaptureHistoryKind kindForPixelSize(const QSize &pixels) {
    // height > 2.2 × width, in integers so the boundary is exact.
    const int64_t w = pixels.width();
    const int64_t h = pixels.height();
    // At width 100, height 220 compares 1100 > 1100 and stays a screenshot; height 221 gives 1105
    // and a scroll snip. The 64-bit operands keep the products from overflowing int.
    return 5 * h > 11 * w ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot;
}

QString resolutionLabel(int64_t width) {
    if (width < 1920) return QStringLiteral("720p");
    if (width < 3840) return QStringLiteral("1080p");
    return QStringLiteral("4K");
}

RecordingFields recordingFields(const std::optional<VideoProbe::Info> &probe) {
    RecordingFields fields;
    if (!probe) return fields;
    if (probe->durationSeconds) {
        // Rounding comes before the check: 0.4 becomes 0 and 59.6 becomes 60, while a negative
        // length or one without a rounded value ends as 0.
        const int64_t seconds = roundedInt64(*probe->durationSeconds).value_or(0);
        fields.duration = seconds < 1 ? 0 : seconds;
    }
    if (probe->hasVideo) {
        fields.width = probe->displaySize.width();
        fields.height = probe->displaySize.height();
        const int64_t rate = probe->frameRate ? roundedInt64(*probe->frameRate).value_or(0) : 0;
        fields.fps = rate < 1 ? 60 : rate;
    }
    // Without a video track the width is still 0 here, which gives "720p", the same as the default
    // kept by the early return.
    fields.resolution = resolutionLabel(fields.width);
    return fields;
}

QDateTime creationDate(const QFileInfo &file, const QDateTime &scanTime) {
    const QDateTime born = file.birthTime();
    if (born.isValid()) return born.toUTC();
    const QDateTime modified = file.lastModified();
    if (modified.isValid()) return modified.toUTC();
    return scanTime;
}

CaptureHistoryRecord imageRecord(const QString &path, Place place, const QSize &pixels, const QDateTime &createdAt) {
    CaptureHistoryRecord record;
    record.id = QUuid::createUuid();
    record.kind = kindForPixelSize(pixels);
    if (place == Place::media) {
        record.title = record.kind == CaptureHistoryKind::scrollSnip ? QStringLiteral("Scroll Snip")
                                                                     : QStringLiteral("Screenshot");
    } else {
        record.title = QFileInfo(path).completeBaseName();
    }
    record.filePath = path;
    record.createdAt = createdAt;
    record.width = pixels.width();
    record.height = pixels.height();
    return record;
}

CaptureHistoryRecord recordingRecord(const QString &path, const RecordingFields &fields, const QDateTime &createdAt) {
    CaptureHistoryRecord record;
    record.id = QUuid::createUuid();
    record.kind = CaptureHistoryKind::video;
    record.title = QFileInfo(path).fileName();
    record.filePath = path;
    record.createdAt = createdAt;
    record.width = fields.width;
    record.height = fields.height;
    record.duration = fields.duration;
    record.resolution = fields.resolution;
    record.fps = fields.fps;
    return record;
}

namespace {

// True for an absolute path without empty, "." or ".." components and
// without a trailing slash: what the vault stores almost always, so the
// common case costs one pass over the text.
bool isClean(const QString &path) {
    const qsizetype n = path.size();
    if (n == 0 || path.front() != QLatin1Char('/')) return false;
    if (n > 1 && path.back() == QLatin1Char('/')) return false;
    for (qsizetype i = 0; i < n; ++i) {
        if (path[i] != QLatin1Char('/')) continue;
        // The component after this slash: empty, "." or "..".
        qsizetype end = i + 1;
        while (end < n && path[end] != QLatin1Char('/')) ++end;
        const qsizetype length = end - (i + 1);
        // The n > 1 test lets "/" alone pass, although its one component is empty.
        if (n > 1 && length == 0) return false;
        if (length == 1 && path[i + 1] == QLatin1Char('.')) return false;
        if (length == 2 && path[i + 1] == QLatin1Char('.') && path[i + 2] == QLatin1Char('.')) return false;
        // The loop's ++i then lands on the next slash, so no component is scanned twice.
        i = end - 1;
    }
    return true;
}

}  // namespace

QString comparablePath(const QString &path) {
    // An empty path stays empty, as QDir would take it for the current directory. Cleaning works
    // on the text alone: symbolic links are not resolved, so a file reached through a link
    // compares as a different path.
    if (path.isEmpty() || isClean(path)) return path;
    return QDir::cleanPath(QDir(path).absolutePath());
}

}  // namespace CaptureAdoption
