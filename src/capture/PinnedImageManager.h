#pragma once

#include "support/SharedInstance.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class ClipboardWriter;
class PinnedSnipWindow;

// Keeps images on screen for reference: each show() opens one more pinned
// window, independent of the others, in the top-right corner of the screen.
// Pinned snips are not saved; they go when closed or when the application
// quits. Main thread only.
class PinnedImageManager : public QObject, public LentShared<PinnedImageManager> {
    Q_OBJECT
public:
    explicit PinnedImageManager(ClipboardWriter &clipboard, QObject *parent = nullptr);
    ~PinnedImageManager() override;  // closes every pinned window

    void show(const QImage &image);
    // The open pinned windows, oldest first.
    QList<PinnedSnipWindow *> windows() const;

    // The visible part of the main screen, in points; the real one unless a
    // test sets it.
    std::function<QRectF()> visibleArea;

private:
    ClipboardWriter &m_clipboard;
    QList<QPointer<PinnedSnipWindow>> m_windows;
};
