#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// What an upload entry is about: it decides the HUD's title and whether the
// HUD offers a pause button.
enum class UploadKind { snip, video };

// One entry of the upload progress model: a running upload, its outcome while
// it lingers, or a one-off message.
struct ActiveUpload {
    enum class Phase { failed, sending, processing, succeeded };

    QUuid id;
    UploadKind kind = UploadKind::snip;
    std::optional<QString> subtitle;
    double progress = 0;
    Phase phase = Phase::sending;
    // The failure message; empty in every other phase.
    QString message;

    // The second line of the HUD pill: "42%", "42% · clip.mov",
    // "Processing…", "Ready to paste" or the failure message.
    QString detail() const;
    // progress × 100 rounded half away from zero, held to 0…100.
    int percent() const;

    bool operator==(const ActiveUpload &) const = default;
};
