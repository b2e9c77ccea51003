#pragma once

#include "capture/QuickAccessItem.h"
#include "capture/SnipOutput.h"
#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/CaptureScreenshotWriter.h"
#include "capture/vault/SnipUploader.h"
#include "support/SharedInstance.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class CaptureHistoryManager;
class ClipboardWriter;
class DelayedTaskScheduler;
class ScheduledTask;
class SettingsModel;
class UserNotifier;

// The one post-capture service. Every still capture ends in show(): it is
// recorded in the Capture Vault before anything else reaches the user, copied
// when the settings ask so, and then handled by the chosen post-capture
// action (the quick-access card, the editor, an upload, a copy or a save).
// It also holds the card's state (the capture it shows, whether an upload
// from it runs), dismisses the card after the configured seconds and carries
// out the card's buttons; copies and files go through SnipOutput. Main
// thread only.
class QuickAccessOverlayManager : public QObject, public LentShared<QuickAccessOverlayManager> {
    Q_OBJECT
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)

public:
    // Asks the user where to save; answers with the chosen path, or nullopt
    // when the user cancelled. May answer later.
    using SavePathChooser = SnipOutput::SavePathChooser;
    using EditorHandOff = std::function<void(const QImage &, bool isScrollSnip, std::optional<QUuid> recordID)>;

    struct Services {
        Services(SettingsModel &settings, ClipboardWriter &clipboard, SnipUploader &uploader)
            : settings(settings), clipboard(clipboard), uploader(uploader) {}

        SettingsModel &settings;
        ClipboardWriter &clipboard;
        SnipUploader &uploader;
        // The vault once it is open; null before (captures then get no record).
        std::function<CaptureHistoryManager *()> vault;
        UserNotifier *notifier = nullptr;
        DelayedTaskScheduler *scheduler = nullptr;  // null: real timers
        SavePathChooser chooseSavePath;             // empty: the file dialog
        std::function<QDateTime()> clock;           // empty: the system clock
    };

    explicit QuickAccessOverlayManager(Services services, QObject *parent = nullptr);
    ~QuickAccessOverlayManager() override;

    // The capture the card shows; none means no card.
    const std::optional<QuickAccessItem> &currentItem() const { return m_currentItem; }
    void setCurrentItem(std::optional<QuickAccessItem> item);
    // An upload started from the card now showing is running.
    bool isUploading() const;

    // Opens the editor on an image and its vault record; set by the shell.
    EditorHandOff onOpenEditor;

    // Entry of every still capture.
    // `sourceTitle` names the capture after its source (see CaptureSource).
    // `ownWindows`: where our own windows were in the picture (its pixels);
    // their text does not name it. `desktopPng`: the PNG file the desktop
    // gave the image in, kept as the capture's file where the vault can take
    // it as it is (empty: the image is encoded). `recorded` runs once the
    // file is on disk (or could not be written), before the action.
    void show(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle = std::nullopt,
              const QList<QRect> &ownWindows = {}, const QByteArray &desktopPng = {},
              std::function<void()> recorded = {});
    // The file of the next still capture, to be written from the desktop's
    // PNG before its picture is decoded (CaptureScreenshotWriter::FileAhead);
    // the show() of that PNG takes it over. Null while the vault is closed.
    std::shared_ptr<CaptureScreenshotWriter::FileAhead> prepareFileAhead();
    // Hides the card and stops its countdown.
    void dismiss();
    // The shell could not show the card now (a take runs where it would
    // go): its countdown waits. cardShown() starts it afresh once the card
    // is on screen, so the user gets the whole time with it.
    void cardHeldBack();
    void cardShown();
    // The card's buttons.
    void copyCurrentImage();
    void saveCurrentImage();
    void uploadCurrentImage();
    // Uploads an image as a snip. `completion` runs on the main thread with
    // the link or the error. A failed upload leaves a copy in the save folder.
    void performUpload(const QImage &image, std::optional<QUuid> recordID, bool isScrollSnip,
                       std::function<void(SnipUploadResult)> completion = {});

    // Waits for file writes under way (tests).
    void drainWrites() { m_output.drain(); }

Q_SIGNALS:
    void currentItemChanged();
    void isUploadingChanged();
    // show() has recorded the capture and run its action (tests, benchmarks).
    void captureHandled();

private:
    void handleRecorded(const QImage &image, bool isScrollSnip, std::optional<CaptureHistoryRecord> record);
    void startUpload(const QImage &image, std::optional<QUuid> recordID, bool isScrollSnip, std::optional<QUuid> itemID,
                     std::function<void(SnipUploadResult)> completion);
    void finishUpload(const QImage &image, std::optional<QUuid> recordID, std::optional<QUuid> itemID,
                      const SnipUploadResult &result);
    void scheduleAutoDismiss(int seconds);
    void changeState(const std::function<void()> &change);
    CaptureHistoryManager *vault() const;
    std::optional<QString> recordFile(const std::optional<QUuid> &recordID) const;

    Services m_s;
    std::unique_ptr<DelayedTaskScheduler> m_ownScheduler;
    DelayedTaskScheduler *m_scheduler = nullptr;
    std::optional<QuickAccessItem> m_currentItem;
    QSet<QUuid> m_uploadingItems;
    std::unique_ptr<ScheduledTask> m_autoCloseWorkItem;
    bool m_countdownWaits = false;
    SnipOutput m_output;
};
