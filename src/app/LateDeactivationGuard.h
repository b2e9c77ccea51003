#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>

class QMenu;

// Opens the tray's menu again when the toolkit closed it at once for a
// deactivation of the application that came in late. On X11 Qt reports the
// focus leaving our windows only once it is sure no other window of ours
// takes it (up to 400 ms later), and then closes every open popup. A click
// on the desktop that takes the focus from one of our windows, followed by
// a click on the tray icon, opens the menu inside that delay: the late
// report closed it again before it was seen, and the click opened nothing.
// Such a menu opens again where it was, once; a menu the user closes, or
// one closed by a deactivation later on, stays closed.
class LateDeactivationGuard : public QObject {
    Q_OBJECT
public:
    // A deactivation this soon after the menu opened is taken for one that
    // happened before it opened.
    static constexpr int kLateDeactivationMs = 600;

    explicit LateDeactivationGuard(QMenu &menu);

    // Whether a menu that closes `shownMs` after it opened, with the
    // application active or not at that moment, opens again.
    static bool reopens(qint64 shownMs, bool applicationActive, bool reopenedAlready);
    // How many times the menu was opened again (tests).
    int reopenings() const { return m_reopenings; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu &m_menu;
    QElapsedTimer m_shown;
    QPoint m_at;
    bool m_reopening = false;
    bool m_reopened = false;
    int m_reopenings = 0;
};
