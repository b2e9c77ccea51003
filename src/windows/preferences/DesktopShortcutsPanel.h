#pragma once

#include "platform/DesktopShortcuts.h"

#include "support/LocalThreadPool.h"

#include <QWidget>

#include <functional>
#include <memory>

class AppEvents;
class QLabel;
class QPushButton;
class SettingsModel;

// Under the shortcut editor where the app's own shortcuts cannot reach
// every window (Wayland without the portal's GlobalShortcuts): the way to
// have them anyway, as the desktop's own shortcuts running
// `quibra --action …`.
//
// On a desktop whose settings we may write (GNOME) it offers to add them,
// and adds them only once the user agreed to a dialog that lists every
// entry it writes; from then on a changed shortcut updates them, and
// Remove takes them out. Elsewhere it lists the commands to bind, each
// with a Copy button. The desktop's tools run on a worker thread of the
// panel's own, one job at a time in order.
class DesktopShortcutsPanel : public QWidget {
    Q_OBJECT
public:
    DesktopShortcutsPanel(SettingsModel &settings, AppEvents &events, std::shared_ptr<DesktopShortcuts> desktop,
                          QWidget *parent = nullptr);
    ~DesktopShortcutsPanel() override;  // waits for the job under way

    // The six shortcuts as stored now.
    QList<DesktopShortcuts::Shortcut> shortcuts() const;
    // What the consent dialog says will be written (rich text).
    static QString consentText(const DesktopShortcuts &desktop, const QList<DesktopShortcuts::Shortcut> &shortcuts);

    // Asks for consent, then adds the shortcuts to the desktop's settings.
    void askToInstall();
    void uninstall();

    bool installed() const { return m_installed; }
    bool busy() const { return m_jobs > 0; }
    QString statusText() const;

Q_SIGNALS:
    // A job on the desktop's settings ended (its outcome is in the state).
    void jobFinished();

private:
    enum class Job { query, install, remove };
    void build();
    void buildManualRows(QWidget *host);
    void run(Job job);
    void finish(Job job, const DesktopShortcuts::Result &result, bool installedNow);
    void refresh();

    SettingsModel &m_settings;
    std::shared_ptr<DesktopShortcuts> m_desktop;
    bool m_installed = false;
    QList<DesktopShortcuts::Shortcut> m_written;  // what the last install wrote
    bool m_known = false;                         // the first query has answered
    int m_jobs = 0;
    QString m_error;
    QLabel *m_status = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
    LocalThreadPool m_worker;
};
