#include "app/RecordingAssembly.h"

#include "app/TakeStepAside.h"

#include "app/AsideFirstTakeEngine.h"
#include "app/CoreServices.h"
#include "app/PlatformLoader.h"
#include "app/ShellWindow.h"
#include "app/WindowCoordinator.h"
#include "capture/CaptureSource.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "cloud/VideoUploadService.h"
#include "core/AppEvents.h"
#include "core/DNDManager.h"
#include "core/GlobalHotKeyManager.h"
#include "core/NotificationManager.h"
#include "core/PermissionsManager.h"
#include "core/PermissionsManagerSource.h"
#include "core/SettingsModel.h"
#include "platform/ClickSource.h"
#include "platform/DesktopWindowList.h"
#include "platform/ScreenGrabber.h"
#include "recording/engine/RecordingEngine.h"
#include "recording/overlays/SessionRecordingOverlays.h"
#include "recording/session/LeftoverTakeRecovery.h"
#include "recording/session/RecorderManager.h"
#include "recording/session/RecordingOverlays.h"
#include "recording/session/SelectionOverlayAreaPicker.h"
#include "recording/session/SystemRecordingDevices.h"
#include "recording/session/TakeEngine.h"
#include "recording/session/TakeLibrary.h"
#include "scroll/ScrollSelectionOverlay.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Where the recorder's takes go: the Capture Vault (opened a moment after
// launch) and the video uploader.
class VaultTakeLibrary : public TakeLibrary {
public:
    VaultTakeLibrary(std::function<CaptureHistoryManager *()> vault, VideoUploadService &uploader)
        : m_vault(std::move(vault)), m_uploader(uploader) {}
    void insert(const CaptureHistoryRecord &record) override {
        if (CaptureHistoryManager *vault = m_vault()) vault->insert(record);
    }
    void applyTrim(const QUuid &recordID, qint64 newDuration) override {
        if (CaptureHistoryManager *vault = m_vault()) vault->applyTrim(recordID, newDuration);
    }
    void upload(const QString &file, const QString &apiKey, const QString &resolution, int fps,
                qint64 duration) override {
        m_uploader.upload(file, apiKey, resolution, fps, duration);
    }

private:
    std::function<CaptureHistoryManager *()> m_vault;
    VideoUploadService &m_uploader;
};

// Whether a take's unfinished file (".<name>.recording") is in `saves`. Names
// are compared by hand, as the recovery's own listing would match them: a
// name filter here was one of the few uses of the pattern engine at start-up.
bool hasLeftoverTakes(const QString &saves) {
    const QLatin1String suffix(".recording");
    const QStringList names = QDir(saves).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(names.begin(), names.end(), [suffix](const QString &name) {
        return name.size() > suffix.size() && name.startsWith(QLatin1Char('.')) &&
               name.endsWith(suffix, Qt::CaseInsensitive);
    });
}

// What the recorder asks of the rest of the application.
RecorderManager::Hooks recorderHooks(CoreServices &core, bool screenAskedPerCapture,
                                     std::function<void()> frontTrimWindow) {
    PermissionsManager &permissions = *core.permissions;
    DNDManager &dnd = *core.dnd;
    RecorderManager::Hooks hooks;
    // Where the desktop's portal asks at each take, nothing is probed ahead
    // (that would wait on the portal here); a take it cannot serve says why.
    if (!screenAskedPerCapture)
        hooks.screenRecordingGranted = [&permissions] { return permissions.checkNow(Permission::screenRecording); };
    // A take asks the sound server too (the first time, wanting it reads).
    hooks.refreshPermissions = [&permissions] {
        if (permissions.wantsSoundCheck())
            permissions.refreshInBackground();
        else
            permissions.wantSoundCheck();
    };
    // The last probe's answer: probing the sound server here would stall the
    // start, and the engine leaves out a microphone that does not open.
    hooks.microphoneGranted = [&permissions] { return permissions.granted().value(Permission::microphone, true); };
    hooks.cameraGranted = [&permissions] { return permissions.granted().value(Permission::camera, true); };
    hooks.snapshotTitle = [source = core.captureSource.get()]() -> std::optional<QString> {
        const std::optional<CaptureSource::Snapshot> snapshot = source->snapshot();
        return snapshot ? snapshot->title() : std::nullopt;
    };
    hooks.prepareFocusStatus = [&dnd](std::function<void()> next) { dnd.prepareFocusStatus(next); };
    hooks.beginDoNotDisturb = [&dnd] { dnd.beginRecordingSession(); };
    hooks.endDoNotDisturb = [&dnd] { dnd.endRecordingSession(); };
    hooks.openOnboarding = [] { Q_EMIT AppEvents::shared().openOnboardingWindow(); };
    hooks.closeRecorderPanel = [] {
        if (ShellWindow *panel = WindowCoordinator::findWindow(QStringLiteral("recorder"))) panel->close();
    };
    hooks.desktopSharesScreen = [screenAskedPerCapture] { return screenAskedPerCapture; };
    hooks.activate = [] {};
    hooks.frontTrimWindow = std::move(frontTrimWindow);
    return hooks;
}

}  // namespace

RecordingAssembly::RecordingAssembly(Needs needs) {
    CoreServices &core = needs.core;
    // Listed now, before a take can start; finished on a worker.
    const QString saves = core.settings->getSaveDirectory();
    if (hasLeftoverTakes(saves)) recovery = std::make_unique<LeftoverTakeRecovery>(saves);
    RecordingEngine::Dependencies dependencies;
    // A desktop's refusal or failure to share the screen ends the start, and
    // the recorder's one notice says which.
    dependencies.grabber = needs.loader.recordingGrabbers();
    // A screen or area take's first frame waits for our windows to leave.
    auto asideFirst =
        std::make_unique<AsideFirstTakeEngine>(std::make_unique<RecordingTakeEngine>(std::move(dependencies)));
    AsideFirstTakeEngine &gated = *asideFirst;
    engine = std::move(asideFirst);
    devices = std::make_unique<SystemRecordingDevices>(needs.loader.desktopWindows());
    // The overlays of a take over this desktop: the platform's clicks, the
    // camera on Qt Multimedia (loaded when it first starts), Esc
    // through the global hot keys, and the recorder (made after them) for
    // the bar.
    PermissionsManager &permissions = *core.permissions;
    overlays = SessionRecordingOverlays::forDesktop(
        *core.settings, core.hotKeys.get(), needs.loader.clicks(),
        [&permissions] { return permissions.granted().value(Permission::camera, true); }, [this] { return session; });
    areaPicker = std::make_unique<SelectionOverlayAreaPicker>(needs.selection, [](const QPointF &point) {
        const QScreen *screen = QGuiApplication::screenAt(point.toPoint());
        if (!screen) screen = QGuiApplication::primaryScreen();
        return SelectionOverlayAreaPicker::ScreenScale{screen ? QPointF(screen->geometry().topLeft()) : QPointF(),
                                                       screen ? screen->devicePixelRatio() : 1.0};
    });
    library = std::make_unique<VaultTakeLibrary>(std::move(needs.vault), needs.uploader);

    auto manager = std::make_unique<RecorderManager>(
        RecorderManager::Services{*core.settings, *core.notifications, *engine, *devices, *overlays, *areaPicker,
                                  *library},
        recorderHooks(core, needs.loader.screenThroughPortal(), std::move(needs.frontTrimWindow)));
    session = manager.get();
    recorder = std::move(manager);
    stepAside = std::make_unique<TakeStepAside>(*session, [manager = session] { return manager->recordingScope(); });
    gated.setGate([aside = stepAside.get()](std::function<void()> start) { aside->whenAside(std::move(start)); });

    // Quitting during a take saves it; the vault's index is flushed after.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, session,
                     [manager = session] { manager->finishForQuit(30'000); });
}

RecordingAssembly::~RecordingAssembly() = default;
