/*
 * Opens a window of its own for each image shown and keeps track of it until it closes. show()
 * computes the frame, hands the window a copy action that writes to the clipboard, and drops the
 * list entry on closed(). Windows still open when the manager goes are deleted with it.
 */
#include "capture/PinnedImageManager.h"

#include "capture/PinnedGeometry.h"
#include "capture/PinnedSnipWindow.h"
#include "capture/vault/ClipboardWriter.h"
#include "support/AppLog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

// The monitor the user works on: the one under the pointer, as for the
// floating cards; the primary one when the pointer is on none.
QRectF mainScreenArea() {
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) return QRectF(screen->availableGeometry());
    return QRectF(0, 0, 1200, 800);
}

}  // namespace

PinnedImageManager::PinnedImageManager(ClipboardWriter &clipboard, QObject *parent)
    : QObject(parent), visibleArea(mainScreenArea), m_clipboard(clipboard) {}

PinnedImageManager::~PinnedImageManager() {
    // The windows are created without a parent, so Qt's ownership would not end them here.
    for (const auto &window : m_windows) delete window.data();
    forgetShared(this);
}

QList<PinnedSnipWindow *> PinnedImageManager::windows() const {
    QList<PinnedSnipWindow *> out;
    for (const auto &window : m_windows) {
        if (window) out.append(window);
    }
    return out;
}

void PinnedImageManager::show(const QImage &image) {
    const QSizeF points = image.deviceIndependentSize();
    // An empty visibleArea falls back to the real screen.
    const QRectF frame = PinnedGeometry::initialFrame(visibleArea ? visibleArea() : mainScreenArea(), points);
    QPointer<ClipboardWriter> clipboard(&m_clipboard);
    // The action holds the image itself, and only a guarded pointer to the writer: Copy does
    // nothing once the writer is gone.
    auto *window = new PinnedSnipWindow(image, frame, [clipboard, image] {
        if (clipboard) clipboard->setImage(image);
    });
    m_windows.append(window);
    QPointer<PinnedImageManager> self(this);
    connect(window, &PinnedSnipWindow::closed, this, [self, window] {
        // closed() is emitted from closeEvent(), before the window is deleted, so its guarded
        // pointer still matches `window`.
        if (self) self->m_windows.removeAll(window);
    });
    window->show();
    logg(LogArea::editor, QStringLiteral("pinned snip ") + logDescription(points) + QStringLiteral("pt"));
}
