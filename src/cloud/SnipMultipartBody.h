#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The request body of a snip upload, a multipart form written to a file that
// the request then streams from:
//   width, height, apiKey, the optional title and description, and "snip",
//   the PNG as a data URL ("data:image/png;base64,…").
// The Base64 text is written in slices of 3 MiB of PNG, each encoded,
// written and released before the next; the slice length is a multiple of
// 3, so the text equals a one-piece encoding and the memory the body needs
// is bounded by one slice whatever the size of the capture.
namespace SnipMultipartBody {

inline constexpr qsizetype kSliceBytes = 3 * 1024 * 1024;
inline constexpr const char *kFilePrefix = "quibra-image-upload-";
inline constexpr const char *kExtension = "multipart";

struct Fields {
    int width = 0;
    int height = 0;
    QString apiKey;  // sent unchanged
    std::optional<QString> title;
    std::optional<QString> caption;
    QString boundary;
};

struct Written {
    QString path;   // empty on failure
    int error = 0;  // errno of the failing step
    bool ok() const { return !path.isEmpty(); }
};

// "Boundary-" and a new upper-case UUID: 45 characters.
QString newBoundary();
// Writes the body to a new file "quibra-image-upload-<UUID>.multipart" in
// `dir`, created exclusively with mode 0600 (never through a link). On a
// write error the half-written file is removed.
Written write(const QString &dir, const QByteArray &png, const Fields &fields);

struct Sweep {
    int count = 0;
    qint64 bytes = 0;
};
// Deletes bodies an earlier run left in `dir`: regular files whose names
// begin with "quibra-" and end with ".multipart", not hidden. Links and
// everything else stay; nothing is followed.
Sweep sweep(const QString &dir);

}  // namespace SnipMultipartBody
