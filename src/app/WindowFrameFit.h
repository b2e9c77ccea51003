#pragma once

#include <QObject>

class QTimer;
class QWidget;

// Keeps a newly shown window's frame on its screen. A window sized for the
// whole available area leaves its title bar or bottom edge off screen once
// the window manager puts its frame around it, and the frame's size is known
// only then: at the first move or resize with a frame, the window is shrunk
// and moved so that the frame fits, then the watch ends. A window manager
// that frames the window where it asked to be sends no move at all, so the
// frame is also looked for on a short timer for a few seconds.
class WindowFrameFit : public QObject {
    Q_OBJECT
public:
    static void keepOnScreen(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowFrameFit(QWidget *window);
    bool fit();
    void finish();

    static constexpr int kPollMs = 50;
    static constexpr int kPollLimit = 60;

    QWidget *m_window;
    QTimer *m_poll;
    int m_polls = 0;
};
