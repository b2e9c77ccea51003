/*
 * Builds the application's base services in one constructor, with the platform's backends taken
 * from the PlatformLoader. Several are set as their type's shared instance right after they are
 * made, so later steps can already find them there. The steps can't be reordered freely: the
 * settings need the secret store, the vault settings need the settings, and the adapter at the top
 * needs the capture source.
 */
#include "app/CoreServices.h"

#include "app/CaptureSourceService.h"
#include "app/PlatformLoader.h"
#include "capture/CaptureSource.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SettingsModelVaultSettings.h"
#include "core/DNDManager.h"
#include "core/GlobalHotKeyManager.h"
#include "core/NotificationManager.h"
#include "core/PendingSignIn.h"
#include "core/PermissionProbe.h"
#include "core/PermissionsManager.h"
#include "core/PermissionsManagerSource.h"
#include "core/SecretStore.h"
#include "core/SettingsModel.h"
#include "platform/ActiveWindowSource.h"
#include "platform/DesktopShortcuts.h"
#include "platform/HotKeyBackend.h"
#include "platform/PendingHotKeyBackend.h"
#include "platform/WindowSystem.h"
#include "platform/dbus/NotificationBackend.h"
#include "platform/desktop/DndBackend.h"
#include "platform/secrets/SecretBackend.h"
#include "support/AppLog.h"
#include "support/AppPaths.h"

namespace {

// Holds only a reference, so the capture source must outlive it; CoreServices declares the source
// first and therefore destroys it last of the two.
class CaptureSourceSnapshots : public CaptureSourceService {
public:
    explicit CaptureSourceSnapshots(CaptureSource &source) : m_source(source) {}
    void snapshot(std::function<void(std::optional<QString>)> done) override {
        m_source.snapshotWhenRead([done = std::move(done)](const std::optional<CaptureSource::Snapshot> &snapshot) {
            // A missing snapshot and a snapshot without a title look the same to the receiver:
            // both arrive as nullopt.
            done(snapshot ? snapshot->title() : std::nullopt);
        });
    }

private:
    CaptureSource &m_source;
};

}  // namespace

CoreServices::CoreServices(const PlatformLoader &loader) {
    WindowSystem::install(loader.windowSystem());
    AppLog::shared();
    notifications = std::make_unique<NotificationManager>(loader.notifications());
    NotificationManager::setShared(notifications.get());
    secretBackend = loader.secrets();
    // The store is given the backend by reference, and the settings get the store as a bare
    // pointer; the member order destroys each user before what it uses.
    secrets = std::make_unique<SecretStore>(*secretBackend, AppPaths::supportDir());
    settings = std::make_unique<SettingsModel>(AppPaths::settingsFile(), secrets.get(), AppPaths::autostartDir());
    SettingsModel::setShared(settings.get());
    dnd = std::make_unique<DNDManager>(loader.dnd(), DNDManager::defaultMarkerPath());
    DNDManager::setShared(dnd.get());
    permissions = std::make_unique<PermissionsManager>(loader.permissionProbe());
    PermissionsManager::setShared(permissions.get());
    permissionsSource = std::make_unique<PermissionsManagerSource>(*permissions);
    const std::shared_ptr<HotKeyBackend> hotKeyBackend = loader.hotKeys();
    desktopShortcuts = loader.desktopShortcuts(*hotKeyBackend);
    hotKeyChoice = std::dynamic_pointer_cast<PendingHotKeyBackend>(hotKeyBackend);
    // The cast gives null for a backend that isn't a pending one, and the shortcuts made above
    // then stay. Otherwise the callback replaces them with those for the chosen backend. It holds
    // its own copy of the loader, because the constructor's reference may be gone by then.
    if (hotKeyChoice)
        hotKeyChoice->whenChosen([this, loader](const std::shared_ptr<HotKeyBackend> &chosen) {
            desktopShortcuts = loader.desktopShortcuts(*chosen);
        });
    hotKeys = std::make_unique<GlobalHotKeyManager>(hotKeyBackend);
    GlobalHotKeyManager::setShared(hotKeys.get());
    pendingSignIn = std::make_unique<PendingSignIn>();
    PendingSignIn::setShared(pendingSignIn.get());

    vaultSettings = std::make_unique<SettingsModelVaultSettings>(*settings);
    captureSource = std::make_unique<CaptureSource>(loader.activeWindows());
    CaptureSource::setShared(captureSource.get());
    captureSourceService = std::make_unique<CaptureSourceSnapshots>(*captureSource);
    clipboard = std::make_unique<ClipboardWriter>();
}

// Defined here because the header only forward-declares the members' types, and unique_ptr needs
// the full type to delete.
CoreServices::~CoreServices() = default;
