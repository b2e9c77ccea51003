#pragma once

#include "app/StatusItemHost.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>

class RecorderState;

// The tray icon with the application's menu: the windows it can open and
// "Quit Quibra". The capture and recording items join the menu with their
// commands.
class TrayStatusItem : public QObject, public StatusItemHost {
    Q_OBJECT
public:
    explicit TrayStatusItem(RecorderState &recorder, QObject *parent = nullptr);

    std::function<void()> onCaptureVault;
    std::function<void()> onPreferences;
    std::function<void()> onAbout;
    std::function<void()> onQuit;

    void createStatusItem() override;
    void updateStatusIcon() override;
    void rebuildStatusMenu() override;
    std::optional<QRect> anchorRect() const override;

    QSystemTrayIcon *tray() const { return m_tray; }
    QMenu *menu() { return &m_menu; }

Q_SIGNALS:
    // The tray reports the icon can be shown (or the system has no tray).
    void ready();

private:
    RecorderState &m_recorder;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu m_menu;
};
