#pragma once

#include "app/ShellWindow.h"
#include "recording/session/RecorderState.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class PermissionsSource;
class QMenu;
class WindowContentFactory;

// Opens the shell's windows on demand and finds them again by identifier
// ("editor", "history", "trim", "recorder", "onboarding", "about",
// "settings"), so asking for an open window brings it to the front. Keeps the
// set of open windows that give the application a taskbar presence. Main
// thread only.
class WindowCoordinator : public QObject {
    Q_OBJECT
public:
    WindowCoordinator(RecorderState &recorder, PermissionsSource &permissions, WindowContentFactory &contents,
                      QObject *parent = nullptr);
    ~WindowCoordinator() override;

    // Where the recorder panel hangs from: the tray icon's rectangle.
    std::function<std::optional<QRect>()> statusAnchor;
    // The desktop asks at each capture (a Wayland portal): the recorder
    // opens without a grant read ahead, and a take the desktop cannot serve
    // says what is missing.
    bool screenAskedPerCapture = false;

    // The first open window with this identifier, or none.
    static ShellWindow *findWindow(const QString &identifier);
    // Shows a window, brings it back when minimised, raises it and gives it
    // the focus, on the user's behalf.
    static void front(QWidget *window);

    // The application's menu, shown in the Capture Vault window's toolbar
    // while `setShellMenuShown(true)`: on desktops without a tray that
    // window is where the application lives.
    void setShellMenu(QMenu *menu) { m_shellMenu = menu; }
    void setShellMenuShown(bool shown);

    void showEditorWindow(const QImage &image);
    void showCaptureHistoryWindow();
    void showTrimWindow();
    // Closes the trim window because the trim session ended, without asking
    // the trim editor.
    void closeTrimWindow();
    void showRecorderWindow();
    void showOnboardingWindow();
    void showAboutWindow();
    void showSettingsWindow(const QString &tab);

    // The identifier's window closed: it no longer holds a taskbar presence.
    void dockWindowDidClose(const QString &identifier);
    const QSet<QString> &dockWindowIDs() const { return m_dockWindowIDs; }
    // True while a window that holds a taskbar presence is open (the regular
    // activation policy), false for a tray-only application.
    bool isRegularPolicy() const { return m_regularPolicy; }

    // A second launch without arguments: fronts the first open window that
    // holds a taskbar presence, else opens the Capture Vault. Returns false,
    // doing nothing, while the application lives only in the tray; without
    // a tray (`setShellMenuShown(true)`) it always shows the Capture Vault.
    bool handleReopen();

    ShellWindow *trimWindow() const { return m_trimWindow; }
    ShellWindow *onboardingWindow() const { return m_onboardingWindow; }

private:
    void insertDockWindow(const QString &identifier);
    void showSimpleWindow(const QString &identifier, const QString &title, int width, int height,
                          const std::function<QWidget *()> &content);
    void configureCaptureHistoryWindow(ShellWindow *window);
    void fillCaptureHistoryWindow(ShellWindow &window, const QElapsedTimer &requested);

    RecorderState &m_recorder;
    PermissionsSource &m_permissions;
    WindowContentFactory &m_contents;
    QSet<QString> m_dockWindowIDs;
    bool m_regularPolicy = false;
    QPointer<ShellWindow> m_trimWindow;
    QPointer<ShellWindow> m_onboardingWindow;
    QPointer<ShellWindow> m_historyWindow;
    QMenu *m_shellMenu = nullptr;
    bool m_shellMenuShown = false;
};
