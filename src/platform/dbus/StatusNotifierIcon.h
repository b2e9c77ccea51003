#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

// An icon of our own in a StatusNotifierItem host (KDE Plasma, the GNOME
// AppIndicator extension, waybar, …), shown without Qt's tray icon. Qt
// decides once, when its first tray icon is made, whether to speak to such a
// host; one that starts later never gets Qt's icon, so the application
// registers this one instead. The host asks for the menu with a click; the
// application shows its own menu at the point given.
class StatusNotifierIcon : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusNotifierIcon() override = default;

    // Offers the icon to the host (and again whenever the host's watcher
    // restarts), or withdraws it.
    virtual void start() = 0;
    virtual void stop() = 0;
    // The watcher accepted the icon: a host shows it now.
    virtual bool isRegistered() const = 0;

    // The picture in several sizes, the tooltip's title and text.
    virtual void setIcon(const QList<QImage> &sizes) = 0;
    virtual void setToolTip(const QString &title, const QString &text) = 0;

Q_SIGNALS:
    void registeredChanged();
    // A click on the icon (left, or the host's menu request), with the point
    // the host names on screen; a null point when it names none.
    void menuRequested(QPoint at);
};
