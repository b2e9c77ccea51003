#pragma once

#include <QObject>

class QWidget;

// Keeps a newly shown window's frame on its screen. A window sized for the
// whole available area leaves its title bar or bottom edge off screen once
// the window manager puts its frame around it, and the frame's size is known
// only then: at the first move or resize with a frame, the window is shrunk
// and moved so that the frame fits, then the watch ends.
class WindowFrameFit : public QObject {
    Q_OBJECT
public:
    static void keepOnScreen(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WindowFrameFit(QWidget *window);
    bool fit();

    QWidget *m_window;
};
