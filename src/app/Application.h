#pragma once

#include "app/CommandLine.h"
#include "app/PlatformLoader.h"

#include <QApplication>

#include <memory>

class CaptureHistoryManager;
class IdleMemoryTrim;
class MainThreadWatchdog;
class PendingStartupServices;
class SingleInstance;
class TerminationSignalWatcher;
class UpdateManager;
struct CoreServices;
struct EditorAssembly;
struct RecordingAssembly;
struct ScrollSnipAssembly;
struct ShellAssembly;
struct StillCaptureAssembly;
struct UploadServices;
struct WindowContentsAssembly;

// The composition root: becomes the running instance, makes each subsystem
// through its assembly in dependency order, opens the services that wait for
// the first turn of the event loop (the Capture Vault store, updates), runs
// the event loop and tears everything down in reverse order (members are
// declared bottom-up, so destruction needs no hand-kept list).
class Application {
public:
    Application(int &argc, char **argv);
    ~Application();

    // Becomes the running instance (or hands this launch's request to it),
    // starts everything and runs until quit. The process's exit status.
    int run();

private:
    void assemble();
    // The start-up steps that run once the shell is up.
    std::unique_ptr<PendingStartupServices> startupSteps();
    void openVault();
    void wireApplicationEvents();
    void prepareCaptureWhenIdle();

    QApplication m_app;
    PlatformLoader m_loader;
    CommandLine m_commandLine;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<TerminationSignalWatcher> m_signals;
    std::unique_ptr<IdleMemoryTrim> m_memoryTrim;
    std::unique_ptr<MainThreadWatchdog> m_watchdog;

    std::unique_ptr<CoreServices> m_core;
    std::unique_ptr<UploadServices> m_uploads;
    // Opened a moment after launch; null before.
    std::unique_ptr<CaptureHistoryManager> m_vault;
    std::unique_ptr<UpdateManager> m_updates;
    std::unique_ptr<StillCaptureAssembly> m_still;
    std::unique_ptr<ScrollSnipAssembly> m_scroll;
    std::unique_ptr<RecordingAssembly> m_recording;
    std::unique_ptr<PendingStartupServices> m_startup;
    std::unique_ptr<EditorAssembly> m_editor;
    std::unique_ptr<ShellAssembly> m_shell;
    std::unique_ptr<WindowContentsAssembly> m_windowContents;
};
