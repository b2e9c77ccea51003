/*
 * Wires the editor to the rest of the application. The constructor makes the session, the vault
 * and the dialogs, then the services built on them, and fills in the services' callbacks;
 * makeEditor then builds a view from these parts.
 */
#include "app/EditorAssembly.h"

#include "app/CoreServices.h"
#include "app/RecorderEditorSession.h"
#include "capture/PinnedImageManager.h"
#include "capture/vault/TextRecognizer.h"
#include "core/AppEvents.h"
#include "core/NotificationManager.h"
#include "core/SettingsModel.h"
#include "editor/inspector/EditorInspectorParts.h"
#include "editor/window/EditorDialogs.h"
#include "editor/window/EditorServices.h"
#include "editor/window/EditorVault.h"
#include "editor/window/MainView.h"

#include <QDateTime>
#include <QStandardPaths>

EditorAssembly::EditorAssembly(CoreServices &core, RecorderState &recorder, SnipUploader &uploader,
                               PinnedImageManager &pins, std::function<CaptureHistoryManager *()> history) {
    SettingsModel &settings = *core.settings;
    session = std::make_unique<RecorderEditorSession>(recorder);
    vault = std::make_unique<CaptureHistoryEditorVault>(std::move(history));
    auto qtDialogs = std::make_unique<QtEditorDialogs>();
    // Asks the settings at each call, so a save folder changed later is used without making the
    // dialogs again.
    qtDialogs->startFolder = [&settings] { return settings.getSaveDirectory(); };
    dialogs = std::move(qtDialogs);
    // Dereferences the vault and the dialogs, so both members must be set before this step.
    services = std::make_unique<EditorServices>(*vault, *core.clipboard, uploader, *core.notifications, *dialogs,
                                                settings.store());
    // Captures the pin manager by reference, so it must live as long as this callback can be
    // called.
    services->pin = [&pins](const QImage &image) { pins.show(image); };
    services->recognize = [](const QImage &image) { return TextRecognizer::recognize(image); };
    services->apiKey = [&settings] { return settings.licenseKey(); };
    services->notificationSoundsEnabled = [&settings] { return settings.notificationSoundsEnabled(); };
    services->openPreferences = [] { Q_EMIT AppEvents::shared().openSettingsWindow(QString()); };
    services->downloadsFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
    services->secondsNow = [] { return QDateTime::currentSecsSinceEpoch(); };
}

EditorAssembly::~EditorAssembly() = default;

QWidget *EditorAssembly::makeEditor() {
    // Each call makes a new view without a parent, which the caller takes over.
    return new MainView(*session, *services, editorInspectorParts());
}
