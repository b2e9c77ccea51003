#pragma once

#include "capture/vault/RecognizedLine.h"

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

class ClipboardWriter;
class EditorDialogs;
class EditorVault;
class QSettings;
class SnipUploader;
class UserNotifier;

// Everything the editor's output actions reach outside the editor, handed
// in by the composition root (tests hand in fakes). All must outlive every
// editor session.
struct EditorServices {
    EditorServices(EditorVault &vault, ClipboardWriter &clipboard, SnipUploader &uploader, UserNotifier &notifier,
                   EditorDialogs &dialogs, QSettings &styleSettings)
        : vault(vault),
          clipboard(clipboard),
          uploader(uploader),
          notifier(notifier),
          dialogs(dialogs),
          styleSettings(styleSettings) {}

    EditorVault &vault;
    ClipboardWriter &clipboard;
    SnipUploader &uploader;
    UserNotifier &notifier;
    EditorDialogs &dialogs;
    // Where the tools' remembered styles are kept.
    QSettings &styleSettings;
    // Shows an image in a pinned window.
    std::function<void(const QImage &)> pin;
    // Reads the text lines of an image; called on a worker thread.
    std::function<std::vector<RecognizedLine>(const QImage &)> recognize;
    // The account's API key as stored (the actions trim it).
    std::function<QString()> apiKey;
    std::function<bool()> notificationSoundsEnabled;
    // Opens the preferences window (the default tab).
    std::function<void()> openPreferences;
    // Where a failed upload's local copy goes; empty when there is none.
    std::function<QString()> downloadsFolder;
    // Whole seconds since 1970, for file names.
    std::function<qint64()> secondsNow;
};
