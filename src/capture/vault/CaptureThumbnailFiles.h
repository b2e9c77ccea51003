#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"
#include "platform/media/MediaReadOptions.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// A small copy of each capture's thumbnail on disk ("Thumbnails/<ID>.png"),
// so that opening the vault decodes a few hundred pixels per capture instead
// of the whole capture (a 1440×900 PNG takes tens of milliseconds). Each
// file names the capture's size and modification time it was made from and
// counts only while the capture still has them: an edited, trimmed or
// replaced capture gets a new one. A file that is missing, stale or does
// not decode is made again from the capture. Safe on any number of threads.
class CaptureThumbnailFiles {
public:
    // The largest thumbnail kept: the vault window's list asks for 320,
    // its grid for 480 and its preview for 512.
    static constexpr int kStoredSize = 512;
    using Render =
        std::function<std::optional<QImage>(const CaptureHistoryRecord &, int maxPixelSize, const MediaReadOptions &)>;

    explicit CaptureThumbnailFiles(VaultLayout layout) : m_layout(std::move(layout)) {}

    // The thumbnail no larger than maxPixelSize: from the stored file when
    // it is current, else made by `render` (and stored). Sizes above
    // kStoredSize always come from `render`.
    std::optional<QImage> thumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                    const MediaReadOptions &options, const Render &render) const;

    // What a stored thumbnail must name to count for the capture at `path`:
    // its size and modification time to the nanosecond; empty when the
    // file can't be examined.
    static QString sourceStamp(const QString &path);

    // Keeps the thumbnail of a capture just written, made from its picture
    // in memory, so the file never has to be decoded for it. `stamp` is the
    // capture's sourceStamp() taken right after it was written: should the
    // file change before this runs, the copy never counts for it. Returns
    // whether the copy was written.
    bool store(const QUuid &id, const QString &stamp, const QImage &capture) const;

private:
    std::optional<QImage> read(const QUuid &id, const QString &stamp) const;
    bool write(const QUuid &id, const QString &stamp, QImage image) const;

    VaultLayout m_layout;
};
