/*
 * Sends the two D-Bus calls of the desktop notification service, GetCapabilities and Notify,
 * without blocking. Each call gets a watcher that turns the reply into a handler call from the
 * event loop and then deletes itself. The two are linked by m_bodyMarkup: an answered probe sets
 * it, and later deliveries read it to decide whether the body is escaped.
 */
#include "platform/dbus/FreedesktopNotificationBackend.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

NotificationError errorOf(const QDBusError &error) {
    // The domain must not stay empty, since it tells errors apart in the log, so a nameless error
    // gets a fixed one.
    return {error.name().isEmpty() ? QStringLiteral("QDBusError") : error.name(), static_cast<int>(error.type())};
}

}  // namespace

FreedesktopNotificationBackend::FreedesktopNotificationBackend(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)) {}

QString FreedesktopNotificationBackend::escapeBodyMarkup(const QString &text) {
    QString out;
    out.reserve(text.size());
    // One pass over the input keeps inserted entities from being escaped again: "a<b & c" becomes
    // "a&lt;b &amp; c".
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

void FreedesktopNotificationBackend::probe(ProbeHandler handler) {
    const QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, kProbeTimeoutMs), this);
    // The watcher is a child of this object and the object is also the connection's context, so a
    // backend destroyed before the answer never calls the handler.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        QDBusPendingReply<QStringList> reply = *watcher;
        NotificationServerStatus status;
        if (reply.isError()) {
            status.error = errorOf(reply.error());
        } else {
            status.available = true;
            status.capabilities = reply.value();
            // A failed probe leaves the flag as it was, which is true until some probe has
            // succeeded.
            m_bodyMarkup = status.capabilities.contains(QStringLiteral("body-markup"));
        }
        if (handler) handler(status);
    });
}

void FreedesktopNotificationBackend::deliver(const NotificationRequest &request, DeliverHandler handler) {
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(kDesktopEntry));
    // Exactly one of the two sound hints is sent.
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);

    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // replaces_id 0: the server gives every notice its own id, so two equal
    // notices in a row both appear. Expiry -1: the server's default.
    message << QString::fromLatin1(kAppName) << uint(0) << QString() << request.title
            << (m_bodyMarkup ? escapeBodyMarkup(request.body) : request.body) << QStringList() << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, kDeliverTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        // The id the server returns is not kept; the reply only tells success from failure.
        QDBusPendingReply<uint> reply = *watcher;
        std::optional<NotificationError> error;
        if (reply.isError()) error = errorOf(reply.error());
        if (handler) handler(error);
    });
}
