#include "platform/dbus/DBusStatusNotifierIcon.h"

#include "support/AppLog.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QtEndian>

#include <atomic>

Q_DECLARE_METATYPE(StatusNotifierPixmap)
Q_DECLARE_METATYPE(StatusNotifierToolTip)

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

std::atomic<int> g_nextItem{1};

}  // namespace

QDBusArgument &operator<<(QDBusArgument &out, const StatusNotifierPixmap &pixmap) {
    out.beginStructure();
    out << pixmap.width << pixmap.height << pixmap.argb;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, StatusNotifierPixmap &pixmap) {
    in.beginStructure();
    in >> pixmap.width >> pixmap.height >> pixmap.argb;
    in.endStructure();
    return in;
}

QDBusArgument &operator<<(QDBusArgument &out, const StatusNotifierToolTip &tip) {
    out.beginStructure();
    out << tip.iconName << tip.pixmaps << tip.title << tip.text;
    out.endStructure();
    return out;
}

const QDBusArgument &operator>>(const QDBusArgument &in, StatusNotifierToolTip &tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    in.endStructure();
    return in;
}

StatusNotifierPixmap statusNotifierPixmap(const QImage &image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap{argb.width(), argb.height(), {}};
    pixmap.argb.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<uchar *>(pixmap.argb.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4) qToBigEndian(line[x], out);
    }
    return pixmap;
}

// The object hosts read and call: the protocol's properties, methods and
// signals. A menu of the host's own is not offered (no dbusmenu), so hosts
// ask the item to show its menu, which keeps one menu for tray and window.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
public:
    explicit StatusNotifierItemAdaptor(DBusStatusNotifierIcon *icon) : QDBusAbstractAdaptor(icon), m_icon(icon) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QCoreApplication::applicationName().toLower(); }
    QString title() const { return QCoreApplication::applicationName(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    QList<StatusNotifierPixmap> iconPixmap() const { return m_icon->pixmaps(); }
    QList<StatusNotifierPixmap> noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return m_icon->toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

public Q_SLOTS:
    void Activate(int x, int y) { m_icon->hostAskedForMenu(x, y); }
    void ContextMenu(int x, int y) { m_icon->hostAskedForMenu(x, y); }
    void SecondaryActivate(int, int) {}
    void Scroll(int, const QString &) {}

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    DBusStatusNotifierIcon *m_icon;
};

DBusStatusNotifierIcon::DBusStatusNotifierIcon(QDBusConnection bus, QObject *parent)
    : StatusNotifierIcon(parent), m_bus(std::move(bus)) {
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<QList<StatusNotifierPixmap>>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
    m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(g_nextItem.fetch_add(1));
    m_adaptor = new StatusNotifierItemAdaptor(this);
}

DBusStatusNotifierIcon::~DBusStatusNotifierIcon() {
    stop();
}

void DBusStatusNotifierIcon::start() {
    if (m_started || !m_bus.isConnected()) return;
    m_started = true;
    if (!m_exported) {
        m_exported =
            m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors) && m_bus.registerService(m_service);
        if (!m_exported) {
            logg(LogArea::app, QStringLiteral("status notifier item could not be exported: dbus:%1")
                                   .arg(int(m_bus.lastError().type())));
            m_bus.unregisterObject(kItemPath);
            m_started = false;
            return;
        }
    }
    // A watcher that restarts (the panel was restarted) forgets its items.
    if (!m_watcher) {
        m_watcher = new QDBusServiceWatcher(
            kWatcherService, m_bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            if (m_started) registerWithWatcher();
        });
        connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setRegistered(false); });
    }
    registerWithWatcher();
}

void DBusStatusNotifierIcon::stop() {
    if (!m_started && !m_exported) return;
    m_started = false;
    ++m_registration;
    if (m_exported) {
        // Releasing the name tells the watcher the item is gone.
        m_bus.unregisterService(m_service);
        m_bus.unregisterObject(kItemPath);
        m_exported = false;
    }
    setRegistered(false);
}

void DBusStatusNotifierIcon::registerWithWatcher() {
    const int request = ++m_registration;
    QDBusMessage call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *reply) {
        reply->deleteLater();
        if (request != m_registration || !m_started) return;
        if (reply->isError()) {
            logg(LogArea::app,
                 QStringLiteral("status notifier watcher refused the item: dbus:%1").arg(int(reply->error().type())));
            setRegistered(false);
            return;
        }
        setRegistered(true);
    });
}

void DBusStatusNotifierIcon::setRegistered(bool registered) {
    if (registered == m_registered) return;
    m_registered = registered;
    Q_EMIT registeredChanged();
}

void DBusStatusNotifierIcon::setIcon(const QList<QImage> &sizes) {
    m_pixmaps.clear();
    for (const QImage &image : sizes) {
        if (!image.isNull()) m_pixmaps << statusNotifierPixmap(image);
    }
    m_toolTip.pixmaps = m_pixmaps;
    if (m_exported) Q_EMIT m_adaptor->NewIcon();
}

void DBusStatusNotifierIcon::setToolTip(const QString &title, const QString &text) {
    if (m_toolTip.title == title && m_toolTip.text == text) return;
    m_toolTip.title = title;
    m_toolTip.text = text;
    if (m_exported) Q_EMIT m_adaptor->NewToolTip();
}

void DBusStatusNotifierIcon::hostAskedForMenu(int x, int y) {
    Q_EMIT menuRequested(x == 0 && y == 0 ? QPoint() : QPoint(x, y));
}

#include "DBusStatusNotifierIcon.moc"
