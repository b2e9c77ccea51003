#pragma once

#include "app/FloatingCardWindow.h"
#include "app/ShellGeometry.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>

class QuickAccessOverlayManager;
class SettingsModel;
class UploadProgressSource;
class WindowContentFactory;

// The two cards the application shows in a corner of the screen under the
// pointer: the quick-access card ("quick-access") and the upload card
// ("upload-progress"), both in the corner chosen in the settings, the one
// shown later stacked beside the other. Each sync shows, moves or closes its card to match the state
// it displays. Main thread only.
class FloatingCards : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kUploadCardSize{300, 84};
    static constexpr QSize kQuickAccessCardSize{382, 126};

    FloatingCards(SettingsModel &settings, UploadProgressSource &uploads, QuickAccessOverlayManager &quickAccess,
                  WindowContentFactory &contents, QObject *parent = nullptr);
    ~FloatingCards() override;

    // The monitors and the pointer; the real ones unless a test sets them.
    std::function<QList<ScreenArea>()> screens;
    std::function<QPoint()> pointer;
    // What the cards must not cover now: while a take runs, the recorded
    // region and the recording bar. Empty: nothing. A card with no clear
    // place is not shown; syncing again after the take shows it.
    std::function<QList<QRect>()> keepClear;
    // The desktop's notices on screen now: a card goes clear of them where
    // there is room (stacked past them, towards the middle of the screen).
    std::function<QList<QRect>()> desktopNotices;
    // The card's Annotate: the capture's image and its Scroll Snip flag.
    std::function<void(const QImage &, bool)> onAnnotate;

    void syncUploadProgressWindow();
    // Puts the upload card back above other floating windows (a desktop
    // notice popped up in the same corner); it stays for the whole transfer.
    void raiseUploadWindow();
    void syncQuickAccessWindow();
    // A desktop notice came or moved: a card it now covers moves clear of
    // it; the others stay where they are (no card jumps under the pointer).
    void keepClearOfNotices();

    FloatingCardWindow *uploadWindow() const { return m_uploadWindow; }
    FloatingCardWindow *quickAccessWindow() const { return m_quickAccessWindow; }

private:
    std::optional<QPoint> origin(const QSize &size, const FloatingCardWindow *other) const;
    bool coveredByANotice(const FloatingCardWindow *window) const;
    QString whyNotShown() const;
    void annotate();

    SettingsModel &m_settings;
    UploadProgressSource &m_uploads;
    QuickAccessOverlayManager &m_quickAccess;
    WindowContentFactory &m_contents;
    QPointer<FloatingCardWindow> m_uploadWindow;
    QPointer<FloatingCardWindow> m_quickAccessWindow;
};
