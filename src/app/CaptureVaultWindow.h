#pragma once

#include "app/ShellWindow.h"

// The Capture Vault window: a double-click in its header zooms it, as a
// double-click on a title bar does.
class CaptureVaultWindow : public ShellWindow {
    Q_OBJECT
public:
    explicit CaptureVaultWindow(QWidget *parent = nullptr) : ShellWindow(QStringLiteral("history"), parent) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};
