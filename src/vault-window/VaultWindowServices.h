#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class FileRevealer;
class FileSharer;
class UserNotifier;
class VaultProcessing;
class VaultRecorder;
class VaultVideoUploads;

struct CaptureHistoryRecord;

// What the Capture Vault window reaches outside itself and the store. The
// shell fills it in once and it is handed down whole: to the window, and from
// there to the detail pane's actions. Every member may be empty; the window
// then does without (no notices, no folder view) or uses the desktop's
// default, as each says.
struct VaultWindowServices {
    UserNotifier *notifier = nullptr;
    FileRevealer *revealer = nullptr;
    // Email and the application chooser of the share menu; the window makes
    // its own when none is given.
    FileSharer *sharer = nullptr;
    // The detail pane's views of the uploads, the processing and the
    // recorder (without them its chips and buttons show nothing running).
    VaultVideoUploads *uploads = nullptr;
    VaultProcessing *processing = nullptr;
    VaultRecorder *recorder = nullptr;

    std::function<void(const CaptureHistoryRecord &)> onAnnotate;
    std::function<void(const CaptureHistoryRecord &)> onRetryVideoUpload;
    // The account's API key as stored.
    std::function<QString()> apiKey;
    std::function<bool()> soundsEnabled;
    // Opens the preferences on a tab ("account").
    std::function<void(const QString &tab)> openSettings;
    // The host name of the web service, for the clear-vault message.
    std::function<QString()> serviceHost;
    // Plain text to the clipboard (Copy link); by default Qt's clipboard.
    std::function<void(const QString &)> copyPlainText;
    // A web page in the browser.
    std::function<bool(const QUrl &)> openUrl;
    // Opens a file with its default application; by default xdg-open.
    std::function<bool(const QString &path)> openFile;
    // Asks before clearing the vault, true to go ahead; by default a dialog.
    std::function<bool(const QString &title, const QString &message, const QString &destructive)> confirm;
};
