#pragma once

#include "recording/session/RecorderState.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

// Builds the content of each shell window. The windows of the editor, the
// vault, the recorder, the trim editor and the preferences, onboarding and
// About windows each come from their own module; this interface is how the
// shell reaches them.
class WindowContentFactory {
public:
    virtual ~WindowContentFactory() = default;
    virtual QWidget *editorContent() = 0;
    // The Capture Vault window shows before its content is built, so the
    // window manager frames and maps it while the content is made: first
    // with `captureVaultPlaceholder()`, which paints the window's background
    // at once (and may start reading what a window `height` pixels tall
    // shows first), then with `captureVaultContent()`. `requested` has run
    // since the user asked for the window: the content's opening figure
    // counts from there.
    virtual QWidget *captureVaultPlaceholder(int height) {
        Q_UNUSED(height);
        return new QWidget;
    }
    virtual QWidget *captureVaultContent(const QElapsedTimer &requested) = 0;
    // Runs `then` once the content can show every capture (the vault's
    // index is read at start, on a worker); dropped when `context` goes.
    virtual void whenCaptureVaultReady(QObject *context, std::function<void()> then) {
        Q_UNUSED(context);
        then();
    }
    virtual QWidget *trimContent(const PendingRecording &recording) = 0;
    virtual QWidget *recorderPanelContent() = 0;
    virtual QWidget *onboardingContent(std::function<void()> onDone) = 0;
    virtual QWidget *aboutContent() = 0;
    // `tab` is the preferences tab to select ("general" when empty).
    virtual QWidget *settingsContent(const QString &tab) = 0;
    // Selects a tab of an open preferences window's content.
    virtual void selectSettingsTab(QWidget *content, const QString &tab) = 0;
    virtual QWidget *uploadCardContent() = 0;
    virtual QWidget *quickAccessCardContent(std::function<void()> onAnnotate) = 0;
    // Shows the application's menu in the Capture Vault content's toolbar,
    // or takes it away (null), for desktops without a tray.
    virtual void setShellMenu(QWidget *vaultContent, QMenu *menu) {
        Q_UNUSED(vaultContent);
        Q_UNUSED(menu);
    }
};
