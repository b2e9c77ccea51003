#pragma once

#include <functional>
#include <memory>

class CaptureHistoryManager;
class EditorDialogs;
class EditorSession;
class EditorVault;
class PinnedImageManager;
class QWidget;
class RecorderState;
class SnipUploader;
struct CoreServices;
struct EditorServices;

// The annotation editor: its session over the recorder's hand-off and the
// services its output actions reach (the vault, clipboard, uploader, pins,
// text recognition and dialogs that open in the save folder).
struct EditorAssembly {
    EditorAssembly(CoreServices &core, RecorderState &recorder, SnipUploader &uploader, PinnedImageManager &pins,
                   std::function<CaptureHistoryManager *()> vault);
    ~EditorAssembly();
    EditorAssembly(const EditorAssembly &) = delete;
    EditorAssembly &operator=(const EditorAssembly &) = delete;

    // The editor window's content.
    QWidget *makeEditor();

    std::unique_ptr<EditorSession> session;
    std::unique_ptr<EditorVault> vault;
    std::unique_ptr<EditorDialogs> dialogs;
    std::unique_ptr<EditorServices> services;
};
