#pragma once

#include "cloud/VideoUploadParameters.h"
#include "capture/vault/CaptureHistoryRecord.h"

#include <QObject>
#include <QString>

#include <functional>

class SettingsModel;
class UserNotifier;
class VideoFileProbe;
class VideoUploadService;

// "Upload Video" from the tray menu and the Capture Vault's retry of a
// failed video upload: both need the account's API key, then hand the file
// to the video uploader with its resolution, frame rate and duration.
// Main thread only; the chosen file is probed on a worker thread.
class VideoUploadCommands : public QObject {
    Q_OBJECT
public:
    using FileChooser = std::function<void(std::function<void(const QString &path)>)>;
    // Opens the preferences on a tab (empty: the first), where the key is entered.
    using PreferencesOpener = std::function<void(const QString &tab)>;

    VideoUploadCommands(SettingsModel &settings, PreferencesOpener openPreferences, UserNotifier &notifier,
                        QObject *parent = nullptr);
    ~VideoUploadCommands() override;

    // Each may be null where the session can't offer it: uploads then say so.
    VideoUploadService *uploader = nullptr;
    VideoFileProbe *probe = nullptr;
    // Asks the user for one video file and calls back with its path (not at
    // all when the user cancels). Without it, a file dialog opens.
    FileChooser chooseVideoFile;

    void uploadVideoFromDisk();
    void retryVideoUploadFromHistory(const CaptureHistoryRecord &record);

Q_SIGNALS:
    // A chosen file was probed and handed to the uploader (or found missing).
    void videoFileHandled(const QString &path, const VideoUploadParameters &parameters);

private:
    // False, telling the user, while the video uploader is not in the build.
    bool uploaderAvailable();
    // The trimmed API key; when there is none, tells the user (with `body`),
    // opens the preferences (on `tab`, else the first) and gives an empty text.
    QString apiKeyOrAsk(const QString &body, const QString &tab = QString());
    void upload(const QString &path, const QString &apiKey, const VideoUploadParameters &parameters);
    void probeAndUpload(const QString &path, const QString &apiKey);

    SettingsModel &m_settings;
    PreferencesOpener m_openPreferences;
    UserNotifier &m_notifier;
    int m_probesRunning = 0;
};
