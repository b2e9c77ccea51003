#pragma once

#include "capture/vault/CaptureHistoryKind.h"
#include "support/JsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

// One Capture Vault entry: a still, a Scroll Snip or a recording, with its
// file, size, names, recognized text and upload link. Saved edits are found
// by `id`, never by a path stored here.
struct CaptureHistoryRecord {
    QUuid id;
    CaptureHistoryKind kind = CaptureHistoryKind::screenshot;
    QString title;
    std::optional<QString> caption;
    QString filePath;
    QDateTime createdAt;
    int64_t width = 0;
    int64_t height = 0;
    std::optional<int64_t> duration;
    std::optional<QString> resolution;
    std::optional<int64_t> fps;
    std::optional<QString> remoteURL;
    std::optional<QString> originalPath;
    std::optional<QString> ocrText;
    bool titleIsAuto = false;
    bool captionIsAuto = false;

    bool operator==(const CaptureHistoryRecord &other) const;

    // The upper-case 8-4-4-4-12 text of `id`; it names the sidecar files.
    QString idText() const;
    // The first 8 characters of the id text, as written in log lines.
    QString shortId() const { return idText().left(8); }

    bool isImage() const { return kind != CaptureHistoryKind::video; }
    // True while the title is still its kind's placeholder ("Screenshot",
    // "Scroll Snip", or a recording's file name); exact comparison.
    bool hasGenericTitle() const;
    // "1512x982" for stills; "1080p · 60 fps · 2m 5s", "2m 5s" or "Video"
    // for recordings.
    QString detailText() const;
    // The same from those fields alone.
    static QString detailText(CaptureHistoryKind kind, int64_t width, int64_t height,
                              const std::optional<int64_t> &duration, const std::optional<QString> &resolution,
                              const std::optional<int64_t> &fps);

    // Titles and captions past these lengths (UTF-16 units) are cut when
    // the index is read, with an ellipsis: far beyond any a person writes or
    // the title generator makes, and short enough that laying one out or
    // searching it never holds up the vault.
    static constexpr qsizetype kMaxTitleLength = 1000;
    static constexpr qsizetype kMaxCaptionLength = 10000;
    // `text` as it is when within `maxLength`, else its beginning (never
    // half a surrogate pair) and "…", `maxLength` units in all.
    static QString bounded(QString text, qsizetype maxLength);

    // The index form: sixteen keys in field order, absent optionals left out.
    Json toJson() const;
    // nullopt when a required key is missing or of the wrong type, the id is
    // not a UUID or the kind is unknown. Unknown keys are ignored; a null
    // optional reads as absent; a title or caption too long is cut.
    static std::optional<CaptureHistoryRecord> fromJson(const Json &object);
};
