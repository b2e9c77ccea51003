#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/VaultLayout.h"
#include "platform/media/MediaReadOptions.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// Small copies of each capture's thumbnail on disk, so that opening the
// vault decodes a few hundred pixels per capture instead of the whole
// capture (a 1440×900 PNG takes tens of milliseconds): "Thumbnails/<ID>.png"
// at kStoredSize for the grid and the preview, and "Thumbnails/<ID>-320.png"
// at kRowSize for the list's rows, which then read a third of the pixels and
// scale nothing. Each file names the capture's size and modification time it
// was made from and counts only while the capture still has them: an edited,
// trimmed or replaced capture gets new ones. A file that is missing, stale or
// does not decode is made again (the row's copy from the larger one when that
// is current, else both from the capture). Safe on any number of threads.
class CaptureThumbnailFiles {
public:
    // The largest thumbnail kept: the vault window's grid asks for 480 and
    // its preview for 512.
    static constexpr int kStoredSize = 512;
    // The list's rows ask for 320.
    static constexpr int kRowSize = 320;
    using Render =
        std::function<std::optional<QImage>(const CaptureHistoryRecord &, int maxPixelSize, const MediaReadOptions &)>;
    // Runs a job later on another thread.
    using Defer = std::function<void(std::function<void()>)>;

    explicit CaptureThumbnailFiles(VaultLayout layout) : m_layout(std::move(layout)) {}

    // The thumbnail no larger than maxPixelSize: from the smallest stored
    // file that is large enough and current, else made by `render` (and
    // stored). Sizes above kStoredSize always come from `render`. With
    // `defer`, copies made here are written there, after the answer: a view
    // waiting for the picture does not wait for the encoding too. A deferred
    // copy is dropped when the capture changed or went in the meantime.
    std::optional<QImage> thumbnail(const CaptureHistoryRecord &record, int maxPixelSize,
                                    const MediaReadOptions &options, const Render &render,
                                    const Defer &defer = {}) const;

    // What a stored thumbnail must name to count for the capture at `path`:
    // its size and modification time to the nanosecond; empty when the
    // file can't be examined.
    static QString sourceStamp(const QString &path);

    // Keeps the thumbnails of a capture just written, made from its picture
    // in memory, so the file never has to be decoded for them. `stamp` is
    // the capture's sourceStamp() taken right after it was written: should
    // the file change before this runs, the copies never count for it.
    // Returns whether both were written.
    bool store(const QUuid &id, const QString &stamp, const QImage &capture) const;
    // Deletes every stored copy of a capture.
    void remove(const QUuid &id) const;

private:
    QString pathFor(const QUuid &id, int side) const;
    std::optional<QImage> read(const QUuid &id, int side, const QString &stamp) const;
    bool write(const QUuid &id, int side, const QString &stamp, QImage image) const;
    // Writes the copy at kStoredSize and the row's copy made from it.
    bool writeBoth(const QUuid &id, const QString &stamp, const QImage &stored) const;
    // Runs `write` now, or through `defer` while the capture at `path`
    // still has `stamp`.
    void keep(const Defer &defer, const QString &path, const QString &stamp, std::function<void()> write) const;

    VaultLayout m_layout;
};
