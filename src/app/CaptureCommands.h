#pragma once

#include "app/WindowStepAside.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "editor/model/EditorEdits.h"
#include "support/SerialQueue.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppEvents;
class CaptureSourceService;
class PermissionsSource;
class QuickAccessService;
class RecorderState;
class ScreenshotService;
class ScrollSnipService;
class SettingsModel;
class UserNotifier;
class WindowCoordinator;

// The capture and recording commands of the tray menu, the global shortcuts
// and `quibra --action`: the Screen Recording gate, what each hands to which
// module, and the notices and log lines they give. Also the hand-off through
// which captures reach the editor. Main thread only.
//
// The capture modules are handed in by the composition root; where one is
// missing, its commands say so to the user instead of pretending to work.
class CaptureCommands : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsModel &settings;
        RecorderState &recorder;
        PermissionsSource &permissions;
        WindowCoordinator &windows;
        UserNotifier &notifier;
        AppEvents &events;
    };
    // Each may be null where the session can't offer it: its commands then
    // say so to the user.
    struct Modules {
        ScreenshotService *screenshots = nullptr;
        QuickAccessService *quickAccess = nullptr;
        CaptureSourceService *captureSource = nullptr;
        ScrollSnipService *scrollSnips = nullptr;
    };

    explicit CaptureCommands(Services services, QObject *parent = nullptr);

    // After a full snip our windows stay away until its file is on disk, at
    // most this long.
    static constexpr int kBackAfterGrabMs = 1000;

    Modules modules;
    // Asks the system now (not the cached grants) whether the screen can be
    // captured. Without it the cached grant is read.
    std::function<bool()> screenRecordingGrantedNow;
    // Where no guide can help (a Wayland session without a screenshot
    // portal), the notice to show instead of the onboarding window; empty
    // or unset: the onboarding window.
    std::function<QString()> screenUnavailableNotice;
    // A vault record's original image with its saved edits, or nullopt.
    // Runs on a worker thread of these commands: the picture and a document
    // of megabytes are read and checked there, never on the main thread.
    std::function<std::optional<CaptureHistoryManager::Editable>(const CaptureHistoryRecord &)> loadEditable;

    // True when the screen may be captured; otherwise logs, refreshes the
    // grants and opens the onboarding window (or shows the notice above).
    bool ensureScreenRecording();

    void triggerFullSnip();
    // Whether a full snip was asked for and its picture is not yet handed
    // to the vault (which then finishes its file even while quitting). The
    // quit on a termination signal waits for none to be left.
    // Not where a portal asks for each capture: its dialog may never be
    // answered, and a grab waiting on it is abandoned at quit instead.
    bool fullSnipInFlight() const { return snipsHoldTheQuit && m_fullSnipsInFlight > 0; }
    bool snipsHoldTheQuit = true;
    void triggerAreaSnip();
    void triggerScrollSnip();
    void pasteSnip();
    void recordScreen();
    void togglePauseFromMenu();
    void stopRecordingFromMenu();
    // The Start Recording shortcut: the recorder panel applies the gate itself.
    void startRecordingFromShortcut();
    // The Stop Recording shortcut: only while recording, with a notice.
    void stopRecordingFromShortcut();
    // The Capture Vault window's Annotate: the editor opens (on the main
    // thread, later) once the capture and its saved edits are read.
    void annotateFromVault(const CaptureHistoryRecord &record);

    // Opens the editor with a new session. While the editor shows unsaved
    // work it asks the editor first; when the editor keeps its session, the
    // editor only comes to the front and the new image is not taken.
    // Returns true when the new session was opened.
    bool openEditor(const QImage &image, bool isScrollSnip, const std::optional<QUuid> &recordID,
                    const std::optional<EditorEdits> &edits);

private:
    void notAvailable(const QString &logName, const QString &userName);
    // Hands `next` the title of the source of the capture about to be
    // taken, or none; not at all once this object is gone.
    void snapshotSource(std::function<void(std::optional<QString>)> next);
    // Counts a full snip in flight until the returned token's last copy
    // goes.
    std::shared_ptr<void> fullSnipUnderWay();
    void fullSnip(const std::optional<QString> &title, std::shared_ptr<void> inFlight);
    // The snips' second halves, once our windows are aside.
    void grabFullDisplay(const std::optional<QString> &title, std::shared_ptr<WindowStepAside::Lease> aside,
                         std::shared_ptr<void> inFlight);
    void areaSnip(const std::optional<QString> &title);
    void selectArea(const std::optional<QString> &title, std::shared_ptr<WindowStepAside::Lease> aside);
    void scrollSnip(const std::optional<QString> &title);
    void captureScroll(const std::optional<QString> &title, std::shared_ptr<WindowStepAside::Lease> aside);
    void showCapture(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle,
                     const QList<QRect> &ownWindows = {}, const QByteArray &desktopPng = {},
                     std::function<void()> recorded = {});

    void openFromVault(const CaptureHistoryRecord &record,
                       const std::optional<CaptureHistoryManager::Editable> &editable);

    Services m_s;
    int m_fullSnipsInFlight = 0;
    // Last: it finishes its running load before the rest goes.
    std::unique_ptr<SerialQueue> m_loads;
};
