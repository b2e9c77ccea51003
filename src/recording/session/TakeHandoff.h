#pragma once

#include "recording/session/RecorderState.h"

#include <QUuid>

#include <functional>
#include <optional>

class SettingsModel;
class TakeLibrary;
class UserNotifier;

// What happens to a take once its file is written: the trim window (the
// shell opens it while the state's isTrimOpen is true), or straight into
// the Capture Vault with the "Recording Saved" notice and, for "Upload to
// Cloud", the upload. Also the re-trim of a vault video. Main thread only.
//
// One trim at a time, keyed to its file: a take that finishes while the
// trim window is busy is saved straight to the vault, a re-trim asked for
// then only fronts the window, and a commit for another file is refused.
class TakeHandoff {
public:
    struct Services {
        RecorderState &state;
        SettingsModel &settings;
        UserNotifier &notifier;
        TakeLibrary &library;
        // Brings the application to the front for the trim window.
        std::function<void()> activate;
        // Brings the open trim window to the front.
        std::function<void()> frontTrimWindow;
    };

    explicit TakeHandoff(Services services) : m_s(services) {}

    // A take's file is complete: to the trim window when the settings ask
    // for it and none is open, else saved.
    // `title` is the title of the window in front when the take was asked
    // for, frozen with the take so a later capture cannot rename it; none:
    // the file name.
    void takeFinished(const PendingRecording &take, const std::optional<QString> &title);
    // The vault record, the notice and the upload of a finished take.
    void finalize(const PendingRecording &take, const std::optional<QString> &title);
    // A take finished after the application ended mid-take: saved like a
    // finished one (record, upload), with the "Recording Recovered" notice.
    void adoptRecovered(const PendingRecording &take);

    void beginReTrim(const CaptureHistoryRecord &record);
    void commitTrim(const QString &finalURL, int duration);
    void useFullRecording();
    // Deletes a new take: to the desktop Trash, with a notice either way;
    // a re-trim is only cancelled.
    void discardRecording();
    bool isReTrimming() const { return m_reTrimRecordID.has_value(); }
    const std::optional<QUuid> &reTrimRecordID() const { return m_reTrimRecordID; }

    // "1080p · 2m 5s · Saved to snip-….mp4".
    static QString savedBody(const QString &resolution, int duration, const QString &fileName);
    // The vault record of a finished take.
    static CaptureHistoryRecord makeRecord(const PendingRecording &take, const std::optional<QString> &title);

private:
    void endTrim();
    void moveTakeToTrash(const QString &file);
    void save(const PendingRecording &take, const std::optional<QString> &title, const QString &notice);

    Services m_s;
    std::optional<QUuid> m_reTrimRecordID;
    std::optional<QString> m_pendingTitle;  // of the take in the trim window
};
