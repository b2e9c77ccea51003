#pragma once

#include "cloud/VideoFileStamp.h"

#include <QString>

#include <optional>

class QSettings;

// Which version of each video file the video host holds, kept beside the
// resume points as one JSON text under "videoUploadStamps" in the settings
// file: an object from the file's path to
//   {"sending": {"size", "modified"}, "uploaded": {"size", "modified", "link"}}
// "sending" is the file as it was when its current upload was created (a
// resume continues only that version); "uploaded" is the file as it was sent
// for the link it got. A member that does not decode counts as absent.
//
// Belongs to the settings' thread (the main thread).
class VideoStampStore {
public:
    static constexpr const char *kKey = "videoUploadStamps";

    struct Uploaded {
        VideoFileStamp stamp;
        QString link;
    };

    explicit VideoStampStore(QSettings &store) : m_store(store) {}

    std::optional<VideoFileStamp> sending(const QString &path) const;
    void setSending(const QString &path, const VideoFileStamp &stamp);
    std::optional<Uploaded> uploaded(const QString &path) const;
    // The upload of `stamp` finished with `link`; the sending stamp goes.
    void setUploaded(const QString &path, const VideoFileStamp &stamp, const QString &link);

private:
    QSettings &m_store;
};
