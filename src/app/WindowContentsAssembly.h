#pragma once

#include <functional>
#include <memory>

class CaptureHistoryManager;
class FileRevealer;
class RecorderVaultSource;
class ServiceConfig;
class UpdateManager;
class VideoProcessingVaultSource;
class VideoUploadVaultSource;
struct CoreServices;
struct EditorAssembly;
struct RecordingAssembly;
struct ShellAssembly;
struct UploadServices;

// What each window's content needs, handed to the shell's content factory:
// the Capture Vault, trim editor, recorder panel, annotation editor,
// preferences, first-run guide and About windows get it from the services
// made at start-up.
struct WindowContentsAssembly {
    struct Needs {
        CoreServices &core;
        UploadServices &uploads;
        RecordingAssembly &recording;
        EditorAssembly &editor;
        ShellAssembly &shell;
        // Services opened a moment after launch (null before).
        std::function<CaptureHistoryManager *()> vault;
        std::function<UpdateManager *()> updates;
    };
    explicit WindowContentsAssembly(Needs needs);
    ~WindowContentsAssembly();
    WindowContentsAssembly(const WindowContentsAssembly &) = delete;
    WindowContentsAssembly &operator=(const WindowContentsAssembly &) = delete;

    std::unique_ptr<FileRevealer> fileRevealer;
    // The Capture Vault window's views of the uploads, the processing and
    // the recorder.
    std::unique_ptr<VideoUploadVaultSource> vaultUploads;
    std::unique_ptr<VideoProcessingVaultSource> vaultProcessing;
    std::unique_ptr<RecorderVaultSource> vaultRecorder;

private:
    void provideVaultWindow(Needs &needs);
    void provideRecorderWindows(Needs &needs);
    void providePreferences(Needs &needs);
    void provideGuideWindows(Needs &needs);
};
