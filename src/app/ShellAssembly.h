#pragma once

#include <functional>
#include <memory>

class AppDelegate;
class CaptureCommands;
class CaptureHistoryManager;
class CaptureWindowContents;
class DesktopNotices;
class FloatingCards;
class PendingStartupServices;
class PlatformLoader;
class ShortcutRegistrar;
class SignInHandoff;
class StatusNotifierIcon;
class TrayHostWatcher;
class TrayStatusItem;
class UpdateManager;
class VideoFileProbe;
class VideoUploadCommands;
class WindowCoordinator;
struct CoreServices;
struct RecordingAssembly;
struct ScrollSnipAssembly;
struct StillCaptureAssembly;
struct UploadServices;

// The shell: the windows and their contents, the floating cards, the
// commands behind the menu, hot keys and links, the status item in the tray
// (or the Capture Vault window's menu without one) and the delegate that
// runs them. Failures the user must hear about reach the upload HUD when the
// desktop cannot show a notice.
struct ShellAssembly {
    struct Needs {
        const PlatformLoader &loader;
        CoreServices &core;
        UploadServices &uploads;
        StillCaptureAssembly &still;
        ScrollSnipAssembly &scroll;
        RecordingAssembly &recording;
        PendingStartupServices &startup;
        // Services opened a moment after launch (null before).
        std::function<CaptureHistoryManager *()> vault;
        std::function<UpdateManager *()> updates;
    };
    explicit ShellAssembly(Needs needs);
    ~ShellAssembly();
    ShellAssembly(const ShellAssembly &) = delete;
    ShellAssembly &operator=(const ShellAssembly &) = delete;

    std::unique_ptr<CaptureWindowContents> contents;
    std::unique_ptr<WindowCoordinator> windows;
    // Before the cards, which keep clear of the notices while they live.
    std::unique_ptr<DesktopNotices> desktopNotices;
    std::unique_ptr<FloatingCards> cards;
    std::unique_ptr<CaptureCommands> commands;
    std::unique_ptr<VideoFileProbe> videoProbe;
    std::unique_ptr<VideoUploadCommands> videoUploads;
    std::unique_ptr<SignInHandoff> signIn;
    std::unique_ptr<TrayHostWatcher> trayHosts;
    std::unique_ptr<StatusNotifierIcon> ownStatusNotifier;
    std::unique_ptr<TrayStatusItem> statusItem;
    std::unique_ptr<ShortcutRegistrar> shortcuts;
    std::unique_ptr<AppDelegate> delegate;

private:
    void placeCardsClearOfNotices(Needs &needs);
    void placeCardsAroundTakes(Needs &needs);
    void makeCommands(Needs &needs);
    void makeStatusItem(Needs &needs);
    void routeNotices(Needs &needs);
};
