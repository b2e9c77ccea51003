#pragma once

#include "app/CommandLine.h"
#include "app/MediaVideoFileProbe.h"
#include "app/PlatformLoader.h"

#include <QApplication>
#include <QStringList>

#include <memory>

class AppDelegate;
class CaptureCommands;
class CaptureHistoryManager;
class CaptureWindowContents;
class CloudManager;
class DelayedTaskScheduler;
class MetadataSyncManager;
class ServiceConfig;
class UploadCenter;
class EditorDialogs;
class EditorSession;
class EditorVault;
struct EditorServices;
class ClipboardWriter;
class CaptureSource;
class CaptureSourceService;
class DNDManager;
class FileRevealer;
class FloatingCards;
class GlobalHotKeyManager;
class NotificationManager;
class PendingSignIn;
class PendingStartupServices;
class PermissionsManager;
class PermissionsManagerSource;
class PinnedImageManager;
class QuickAccessOverlayManager;
class RecorderManager;
class RecorderState;
class RecordingAreaPicker;
class RecordingDevices;
class RecordingOverlays;
class TakeEngine;
class TakeLibrary;
class ScreenshotManager;
class ManualCaptureSession;
class ScreenScrollFrameGrabber;
class ScrollClock;
class ScrollInput;
class ScrollSelectionOverlayRunner;
class ScrollSnipModule;
class ScrollingScreenshotManager;
class SecretBackend;
class SecretStore;
class SettingsModel;
class SettingsModelVaultSettings;
class ShortcutRegistrar;
class SignInHandoff;
class SingleInstance;
class SnipUploader;
class StillCaptureModules;
class TerminationSignalWatcher;
class TrayHostWatcher;
class TrayStatusItem;
class UpdateManager;
class UploadProgressSource;
class RecorderVaultSource;
class VideoProcessingMonitor;
class VideoProcessingVaultSource;
class VideoUploadManager;
class VideoUploadVaultSource;
class VideoUploadProgressSource;
class VideoUploadCommands;
class WindowCoordinator;

// The composition root: makes the services and subsystems in dependency order,
// lends each service out as its type's shared instance, wires their signals to
// the shell, runs the event loop, and tears everything down in reverse order
// (members are declared bottom-up, so destruction needs no hand-kept list).
class Application {
public:
    Application(int &argc, char **argv);
    ~Application();

    // Becomes the running instance (or hands this launch's request to it),
    // starts everything and runs until quit. The process's exit status.
    int run();

private:
    void startServices();
    void startUploads();
    void startVideoUploads();
    void startCapture();
    void startScrollSnips();
    void startRecording();
    // The countdown, recording bar, click animations and webcam bubble.
    std::unique_ptr<RecordingOverlays> startRecordingOverlays();
    void buildShell();
    void startTrimEditor();
    void startRecorderPanel();
    // The annotation editor: its session over the recorder's hand-off and
    // the services its output actions reach.
    void startEditor();
    void startVaultWindow();
    void wireShell();
    void startPreferences();
    void startGuideWindows();

    QApplication m_app;
    PlatformLoader m_loader;
    CommandLine m_commandLine;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<TerminationSignalWatcher> m_signals;

    // Services, bottom-up.
    std::unique_ptr<NotificationManager> m_notifications;
    std::unique_ptr<SecretBackend> m_secretBackend;
    std::unique_ptr<SecretStore> m_secrets;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<DNDManager> m_dnd;
    std::unique_ptr<PermissionsManager> m_permissions;
    std::unique_ptr<PermissionsManagerSource> m_permissionsSource;
    std::unique_ptr<GlobalHotKeyManager> m_hotKeys;
    std::unique_ptr<PendingSignIn> m_pendingSignIn;

    // Subsystems. The stand-ins hold the resting state of modules that are
    // not part of the application yet.
    std::unique_ptr<SettingsModelVaultSettings> m_vaultSettings;
    PlatformLoader::ScreenAccess m_screen;
    std::unique_ptr<ClipboardWriter> m_clipboard;
    // Uploads: the service's settings, the progress model, the uploader (the
    // snip uploader and form poster) and the metadata sync queue.
    std::unique_ptr<DelayedTaskScheduler> m_uploadTimers;
    std::unique_ptr<ServiceConfig> m_service;
    std::unique_ptr<UploadCenter> m_uploadCenter;
    std::unique_ptr<CloudManager> m_cloud;
    std::unique_ptr<MetadataSyncManager> m_metadataSync;
    SnipUploader *m_snipUploader = nullptr;
    // Video uploads: the processing monitor and the upload manager; their
    // view for the shell lives in m_uploads.
    std::unique_ptr<VideoProcessingMonitor> m_videoMonitor;
    std::unique_ptr<VideoUploadManager> m_videoUploadManager;
    VideoUploadProgressSource *m_videoUploadSource = nullptr;  // m_uploads
    std::unique_ptr<CaptureSource> m_captureSource;
    std::unique_ptr<CaptureSourceService> m_captureSourceService;
    std::unique_ptr<CaptureHistoryManager> m_vault;
    std::unique_ptr<UpdateManager> m_updates;
    std::unique_ptr<TakeEngine> m_recordingEngine;
    std::unique_ptr<RecordingDevices> m_recordingDevices;
    std::unique_ptr<RecordingOverlays> m_recordingOverlays;
    std::unique_ptr<RecordingAreaPicker> m_recordingAreaPicker;
    std::unique_ptr<TakeLibrary> m_takeLibrary;
    std::unique_ptr<RecorderState> m_recorder;
    RecorderManager *m_recordingSession = nullptr;  // m_recorder, as the manager
    QStringList m_recoveredTakes;                   // finished at launch, for the vault
    std::unique_ptr<UploadProgressSource> m_uploads;
    std::unique_ptr<ScreenshotManager> m_screenshots;
    std::unique_ptr<QuickAccessOverlayManager> m_quickAccess;
    std::unique_ptr<PinnedImageManager> m_pins;
    std::unique_ptr<StillCaptureModules> m_stillCapture;
    std::unique_ptr<ScrollInput> m_scrollInput;
    std::unique_ptr<ScreenScrollFrameGrabber> m_scrollFrames;
    std::unique_ptr<ScrollClock> m_scrollClock;
    std::unique_ptr<ManualCaptureSession> m_manualScroll;
    std::unique_ptr<ScrollSelectionOverlayRunner> m_scrollSelection;
    std::unique_ptr<ScrollingScreenshotManager> m_scrollSnips;
    std::unique_ptr<ScrollSnipModule> m_scrollSnipModule;
    std::unique_ptr<PendingStartupServices> m_startup;

    // The editor.
    std::unique_ptr<EditorSession> m_editorSession;
    std::unique_ptr<EditorVault> m_editorVault;
    std::unique_ptr<EditorDialogs> m_editorDialogs;
    std::unique_ptr<EditorServices> m_editorServices;

    // The shell.
    std::unique_ptr<FileRevealer> m_fileRevealer;
    std::unique_ptr<VideoUploadVaultSource> m_vaultUploads;
    std::unique_ptr<VideoProcessingVaultSource> m_vaultProcessing;
    std::unique_ptr<RecorderVaultSource> m_vaultRecorder;
    std::unique_ptr<CaptureWindowContents> m_contents;
    std::unique_ptr<WindowCoordinator> m_windows;
    std::unique_ptr<FloatingCards> m_cards;
    std::unique_ptr<CaptureCommands> m_commands;
    std::unique_ptr<VideoFileProbe> m_videoProbe = std::make_unique<MediaVideoFileProbe>();
    std::unique_ptr<VideoUploadCommands> m_videoUploads;
    std::unique_ptr<SignInHandoff> m_signIn;
    std::unique_ptr<TrayHostWatcher> m_trayHosts;
    std::unique_ptr<TrayStatusItem> m_statusItem;
    std::unique_ptr<ShortcutRegistrar> m_shortcuts;
    std::unique_ptr<AppDelegate> m_delegate;
};
