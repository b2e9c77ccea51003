/*
 * Switches the window between maximized and normal on a left double-click that the header test
 * accepts; other double-clicks go to ShellWindow.
 */
#include "app/CaptureVaultWindow.h"

#include "app/ShellGeometry.h"

#include <QMouseEvent>

void CaptureVaultWindow::mouseDoubleClickEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && isHeaderZoomDoubleClick(event->position(), size(), isFullScreen())) {
        isMaximized() ? showNormal() : showMaximized();
        event->accept();
        return;
    }
    ShellWindow::mouseDoubleClickEvent(event);
}
