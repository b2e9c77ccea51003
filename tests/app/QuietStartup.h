#pragma once

#include "app/StartupServices.h"
#include "app/StatusItemHost.h"
#include "app/WindowCoordinator.h"
#include "core/HotKeyRegistrar.h"
#include "editor/window/EditorHost.h"
#include "editor/window/MainView.h"

// A launch that starts none of the background services, binds no keys and
// shows no tray icon: for tests that drive the shell's windows in process.
class QuietStartup : public StartupServices, public HotKeyRegistrar, public StatusItemHost {
public:
    void beginSourceTracking() override {}
    void resumeSyncQueue(const QString &) override {}
    void startUpdates() override {}
    void openCaptureVault() override {}
    void sweepOrphanedUploadBodies() override {}
    void registerGlobalHotkeys() override {}
    void createStatusItem() override {}
    void updateStatusIcon() override {}
    void rebuildStatusMenu() override {}
    std::optional<QRect> anchorRect() const override { return std::nullopt; }
};

// The editor window's host, when the editor is open.
inline EditorHost *openEditorHost() {
    ShellWindow *window = WindowCoordinator::findWindow(QStringLiteral("editor"));
    if (!window) return nullptr;
    auto *view = window->findChild<MainView *>();
    return view ? view->host() : nullptr;
}
