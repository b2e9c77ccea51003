#pragma once

// The shell as the app assembles it around the editor, over a private vault
// and fakes for what lies outside (permissions, uploads, the card): the
// delegate has finished launching, and the card's Annotate opens an editor
// made from `services`. Tests set what they need on `services` (a clock, a
// pin) before an editor opens.

#include "QuietStartup.h"
#include "ShellFakes.h"
#include "capture/vault/VaultTestSupport.h"
#include "editor/window/EditorWindowFakes.h"

#include "app/AppDelegate.h"
#include "app/CaptureCommands.h"
#include "app/CaptureWindowContents.h"
#include "app/FloatingCards.h"
#include "app/RecorderEditorSession.h"
#include "app/SignInHandoff.h"
#include "app/WindowCoordinator.h"
#include "capture/PinnedImageManager.h"
#include "cloud/VideoUploadCommands.h"
#include "core/AppEvents.h"
#include "core/PendingSignIn.h"
#include "editor/window/EditorHost.h"
#include "editor/window/MainView.h"
#include "recording/session/RecorderState.h"

#include <QCoreApplication>

struct EditorShellHarness {
    VaultFixture vaultFixture;
    CaptureHistoryManager &vault = vaultFixture.open();
    EditorServicesFixture fx;
    CaptureHistoryEditorVault editorVault{[this] { return &vault; }};
    EditorServices services{editorVault, fx.clipboard, fx.uploader, fx.notifier, fx.dialogs, fx.styles};
    PinnedImageManager pins{fx.clipboard};

    QuietStartup startup;
    FakePermissions permissions;
    RecorderState recorder;
    FakeUploads uploads;
    FakeQuickAccess quickAccess;
    AppEvents events;
    CaptureWindowContents contents{quickAccess, vaultFixture.settings.operator*(), events};
    RecorderEditorSession session{recorder};
    WindowCoordinator windows{recorder, permissions, contents};
    FloatingCards cards{*vaultFixture.settings, uploads, quickAccess, contents};
    RecordingNotifier notifier;
    CaptureCommands commands{{*vaultFixture.settings, recorder, permissions, windows, notifier, events}};
    VideoUploadCommands videoUploads{*vaultFixture.settings,
                                     [this](const QString &tab) { windows.showSettingsWindow(tab); }, notifier};
    PendingSignIn pendingSignIn;
    SignInHandoff signIn{*vaultFixture.settings, notifier, pendingSignIn};
    AppDelegate delegate{{*vaultFixture.settings, recorder, uploads, quickAccess, permissions, startup, startup,
                          startup, windows, cards, events, commands, videoUploads, signIn}};

    EditorShellHarness() {
        contents.makeEditor = [this] { return new MainView(session, services); };
        commands.loadEditable = [this](const CaptureHistoryRecord &r) { return vault.editable(r); };
        // The Capture Vault window shows this vault (its Clear asks with the
        // real dialog).
        CaptureWindowContents::VaultWindowServices vaultWindow;
        vaultWindow.history = [this] { return &vault; };
        vaultWindow.notifier = &notifier;
        contents.setVaultWindowServices(std::move(vaultWindow));
        delegate.applicationDidFinishLaunching();
        QCoreApplication::processEvents();
    }
};
