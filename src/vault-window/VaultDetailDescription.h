#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

// What the detail pane shows for one capture, worked out without a widget:
// its metadata chips, the hosted link row and the action buttons, from the
// record and what the upload manager, the processing monitor and the
// recorder say about it. The pane draws the result; tests read it.
namespace VaultDetail {

// The running video upload of the record's file.
struct ActiveUpload {
    double progress = 0;  // 0 … 1
    QString telemetry;    // rate, bytes and time left; may be empty
};

// A video upload of the record's file that stopped before its end.
struct FailedUpload {
    // Why it stopped: the user paused it, the application ended under it (a
    // crash or power loss), or it failed. Only a failure is an error.
    enum class Stop { failed, paused, interrupted };

    FailedUpload() = default;
    FailedUpload(QString errorMessage, std::optional<double> progress = std::nullopt, Stop stop = Stop::failed)
        : errorMessage(std::move(errorMessage)), progress(progress), stop(stop) {}

    QString errorMessage;
    // How far it got on the host, when known (0 … 1).
    std::optional<double> progress;
    Stop stop = Stop::failed;
};

// The service's processing of the record's hosted video.
struct Processing {
    bool isReady = false;
    bool hasFailed = false;
    bool isMissing = false;
    QString summary;
};

struct Input {
    CaptureHistoryRecord record;
    // The record's file size text, read once when the record is shown.
    std::optional<QString> fileSize;
    // Whether the record's file exists, read once when the record is shown.
    bool fileExists = false;
    QString dateText;
    std::optional<ActiveUpload> activeUpload;
    std::optional<FailedUpload> failedUpload;
    std::optional<Processing> processing;
    // The image record whose upload runs, if any.
    std::optional<QUuid> uploadingID;
    // A new take waits in the trim window: re-trimming now would replace it.
    bool trimBlocked = false;
    // The record's file changed after it was uploaded: its link shows an
    // earlier version.
    bool hostsEarlierVersion = false;
};

enum class Tint { secondary, red, green, accent };

struct Chip {
    QString symbol;
    QString text;
    Tint tint = Tint::secondary;
    QString help;

    bool operator==(const Chip &) const = default;
};

enum class Action { annotate, trim, copy, copyText, reveal, uploadImage, pauseUpload, retryVideoUpload, deleteRecord };

struct Button {
    QString title;
    QString symbol;
    Action action = Action::copy;
    bool prominent = false;
    bool destructive = false;
    bool loading = false;
    bool enabled = true;
    QString help;
    // A flexible space comes before this button.
    bool spaceBefore = false;

    bool operator==(const Button &) const = default;
};

struct LinkRow {
    QString text;
    // Set only for http and https links: anything else shows as text.
    std::optional<QUrl> url;
};

struct Description {
    std::vector<Chip> chips;
    std::optional<LinkRow> link;
    std::vector<Button> buttons;
    // Why a button is greyed, shown under the buttons; empty when none is.
    QString note;
    bool zoomBar = false;
    // The hosted video whose processing to watch, when known.
    std::optional<QString> watchVideoID;
};

Description describeDetail(const Input &input);

// The upload's progress in whole percent: halves away from zero, 0 … 100.
int uploadPercent(double progress);
// The last non-empty "/" component of a hosted link; empty when none.
QString videoID(const QString &remoteURL);
// The link as a URL when the text parses as one; nullopt otherwise.
std::optional<QUrl> parsedLink(const QString &text);
// True for an absolute http or https link with a host: the only links the
// vault opens in the browser.
bool isWebLink(const QUrl &url);
// "2m 5s".
QString durationText(int64_t seconds);

inline constexpr const char *kTrimBlockedHelp = "Finish the recording waiting in the trim window first";
// Trimming writes a new file over the one being sent.
inline constexpr const char *kTrimWhileUploadingHelp = "Pause the upload first — trimming changes the file being sent";
inline constexpr const char *kTrimWhileUploadingNote = "Trim is available when the upload ends or is paused.";
inline constexpr const char *kTrimBlockedNote = "Trim is available once the recording in the trim window is done.";
inline constexpr const char *kEarlierVersionHelp =
    "This recording changed after it was uploaded. The link still shows the earlier version; Upload Again to share "
    "this one.";

}  // namespace VaultDetail
