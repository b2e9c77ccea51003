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
    // `paused`: the user stopped a video transfer; it resumes from the vault
    // and is no failure, so it is never shown as one.
    enum class Phase { failed, sending, processing, succeeded, paused };

    QUuid id;
    UploadKind kind = UploadKind::snip;
    std::optional<QString> subtitle;
    double progress = 0;
    Phase phase = Phase::sending;
    // The failure message; empty in every other phase.
    QString message;

    // The second line of the HUD pill: "42%", "42% · clip.mov",
    // "Processing…", "Ready to paste", "Paused 42%" or the failure message.
    QString detail() const;
    // progress × 100 rounded half away from zero, held to 0…100.
    int percent() const;

    bool operator==(const ActiveUpload &) const = default;
};
