#pragma once

#include "app/WindowContentFactory.h"

// Window contents for the modules that are not part of the application yet:
// each says plainly what will live in its window, and does nothing else.
class PlaceholderWindowContents : public WindowContentFactory {
public:
    QWidget *editorContent() override;
    QWidget *captureVaultContent() override;
    QWidget *trimContent(const PendingRecording &recording) override;
    QWidget *recorderPanelContent() override;
    QWidget *onboardingContent(std::function<void()> onDone) override;
    QWidget *aboutContent() override;
    QWidget *settingsContent(const QString &tab) override;
    void selectSettingsTab(QWidget *content, const QString &tab) override;
    QWidget *uploadCardContent() override;
    QWidget *quickAccessCardContent(std::function<void()> onAnnotate) override;
};
