#pragma once

#include <QList>
#include <QObject>
#include <QRect>

// Where the desktop shows its notices now (the notification daemon's
// popups), so that our floating cards can keep clear of them; changed() says
// that one came, went or moved. Rectangles in Qt's screen coordinates
// (device-independent pixels). Main thread.
class DesktopNotices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotices() override = default;

    virtual QList<QRect> frames() const = 0;

Q_SIGNALS:
    void changed();
};

// A session whose notices can't be seen from here (Wayland, where the
// desktop's popups are no X windows): none are known.
class UnseenDesktopNotices : public DesktopNotices {
public:
    using DesktopNotices::DesktopNotices;
    QList<QRect> frames() const override { return {}; }
};
