#pragma once

#include <functional>
#include <memory>

class CaptureHistoryManager;
class LeftoverTakeRecovery;
class PlatformLoader;
class RecorderManager;
class RecorderState;
class RecordingAreaPicker;
class RecordingDevices;
class RecordingOverlays;
class ScrollSelectionOverlayRunner;
class TakeEngine;
class TakeLibrary;
class TakeStepAside;
class VideoUploadService;
struct CoreServices;

// The recorder: the engine, the devices of this session, the area picker of
// the still captures, the overlays of a take, and where finished takes go
// (the Capture Vault and the video uploader). Takes a crash left unfinished
// are finished first, so nothing recorded is lost; quitting during a take
// saves it.
struct RecordingAssembly {
    struct Needs {
        const PlatformLoader &loader;
        CoreServices &core;
        VideoUploadService &uploader;
        ScrollSelectionOverlayRunner &selection;
        // The store once it has opened (null before).
        std::function<CaptureHistoryManager *()> vault;
        // Brings the trim window to the front.
        std::function<void()> frontTrimWindow;
    };
    explicit RecordingAssembly(Needs needs);
    ~RecordingAssembly();
    RecordingAssembly(const RecordingAssembly &) = delete;
    RecordingAssembly &operator=(const RecordingAssembly &) = delete;

    // Takes a crash left unfinished, finished on a worker from launch for
    // the vault once it opens (null when there were none).
    std::unique_ptr<LeftoverTakeRecovery> recovery;
    std::unique_ptr<TakeEngine> engine;
    std::unique_ptr<RecordingDevices> devices;
    std::unique_ptr<RecordingOverlays> overlays;
    std::unique_ptr<RecordingAreaPicker> areaPicker;
    std::unique_ptr<TakeLibrary> library;
    std::unique_ptr<RecorderState> recorder;
    RecorderManager *session = nullptr;  // recorder, as the manager
    // Our management windows off the screen while a screen or area take runs.
    std::unique_ptr<TakeStepAside> stepAside;
};
