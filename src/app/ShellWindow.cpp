/*
 * Lets a window's owner veto a user's close, while closeFromApp() skips that question.
 */
#include "app/ShellWindow.h"

#include <QCloseEvent>

ShellWindow::ShellWindow(const QString &identifier, QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(identifier);
}

void ShellWindow::closeFromApp() {
    m_appClose = true;
    close();
    m_appClose = false;
}

void ShellWindow::closeEvent(QCloseEvent *event) {
    if (!m_appClose && shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Set before `willClose` runs, so that callback already finds the window released.
    if (testAttribute(Qt::WA_DeleteOnClose)) m_released = true;
    if (willClose) willClose();
}
