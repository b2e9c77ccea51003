/*
 * Takes the portal through the steps that lead to a PipeWire connection and keeps what they yield:
 * session path, streams, restore token and descriptor. open() runs the steps in a fixed order, as
 * each needs the session made by the first; the first failure stops it and leaves its reason in
 * m_error. Steps answered through a request object go through PortalRequest::call(), while a
 * property read and the final descriptor call are plain blocking calls on the same bus connection.
 * The static helpers turn loosely typed D-Bus results into plain values.
 */
#include "platform/portal/PortalScreenCast.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QUuid>

#include <unistd.h>

namespace {

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");

QVariant plain(const QVariant &value) {
    return PortalScreenCast::plainValue(value);
}

// An (ii) pair, as the portal gives a stream's position and size.
bool readPair(const QVariant &value, int *first, int *second) {
    const QVariant v = plain(value);
    if (v.userType() != qMetaTypeId<QDBusArgument>()) return false;
    const QDBusArgument argument = v.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType) return false;
    argument.beginStructure();
    argument >> *first >> *second;
    argument.endStructure();
    return true;
}

}  // namespace

PortalScreenCast::PortalScreenCast(Options options) : m_options(std::move(options)) {}

// The descriptor is closed here only if nobody took it. The session ends in both cases, so whoever
// reads frames from a taken descriptor must keep this object alive meanwhile.
PortalScreenCast::~PortalScreenCast() {
    if (m_fd >= 0) ::close(m_fd);
    close();
}

// Lets the session be named before the portal has answered. For sender ":1.42" and token "t" the
// result is "/org/freedesktop/portal/desktop/session/1_42/t".
QString PortalScreenCast::sessionPath(const QDBusConnection &bus, const QString &token) {
    // The request path's rule: ":1.42" is spelled "1_42".
    QString request = PortalRequest::requestPath(bus, token);
    return request.replace(QStringLiteral("/desktop/request/"), QStringLiteral("/desktop/session/"));
}

QVariant PortalScreenCast::plainValue(const QVariant &value) {
    // Removes one layer of wrapping; other values, invalid ones included, pass through unchanged.
    if (value.userType() == qMetaTypeId<QDBusVariant>()) return value.value<QDBusVariant>().variant();
    return value;
}

QString PortalScreenCast::sessionHandle(const QVariantMap &results) {
    const QVariant handle = plainValue(results.value(QStringLiteral("session_handle")));
    return handle.userType() == qMetaTypeId<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path()
                                                               : handle.toString();
}

// `available` is a set of bits. With 3 offered, a wanted cursor gives 2 and an unwanted one 1.
// With 1 offered the answer is 1 even when the cursor was wanted. With only 4 offered it is 0, and
// open() then leaves the option out.
uint PortalScreenCast::cursorMode(uint available, bool withCursor) {
    if (withCursor && (available & 2u)) return 2;
    if (available & 1u) return 1;
    // A portal that names no modes: leave the choice to it.
    return 0;
}

// Anything that is not a D-Bus array gives an empty list, which open() treats as a failure.
// Reading moves a cursor through the argument, so fields must be taken in their marshalled order
// and each begin needs its end before the next element.
QList<PortalScreenCast::Stream> PortalScreenCast::parseStreams(const QVariant &streams) {
    QList<Stream> parsed;
    const QVariant v = plain(streams);
    if (v.userType() != qMetaTypeId<QDBusArgument>()) return parsed;
    const QDBusArgument argument = v.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::ArrayType) return parsed;
    argument.beginArray();
    while (!argument.atEnd()) {
        Stream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.node >> properties;
        argument.endStructure();
        int x = 0, y = 0, width = 0, height = 0;
        // Position and size count only together and with a positive size: (1920, 0) and (2560,
        // 1440) give QRect(1920, 0, 2560, 1440). Otherwise the stream is still kept, with an empty
        // area.
        if (readPair(properties.value(QStringLiteral("position")), &x, &y) &&
            readPair(properties.value(QStringLiteral("size")), &width, &height) && width > 0 && height > 0)
            stream.area = QRect(x, y, width, height);
        parsed.append(stream);
    }
    argument.endArray();
    return parsed;
}

// Judges in two layers: whether an answer came at all, then what the answer says. On success
// `error` is left as it was, so callers clear it themselves beforehand.
bool PortalScreenCast::accepted(const PortalRequest::Reply &reply, const QString &method, GrabError *error,
                                std::optional<GrabError::Service> service) {
    using Status = PortalRequest::Reply::Status;
    switch (reply.status) {
        case Status::answered:
            break;
        case Status::notOffered:
            if (service) {
                *error = {GrabError::Code::notOffered, int(*service), reply.cause};
                return false;
            }
            // Without a service to name, a missing interface is reported just like a missing
            // portal.
            [[fallthrough]];
        case Status::noPortal:
            *error = {GrabError::Code::noDisplay, 0, reply.cause};
            return false;
        case Status::timedOut:
            *error = {GrabError::Code::timedOut, 0, reply.cause};
            return false;
        case Status::callFailed:
            *error = {GrabError::Code::failed, 0, reply.cause};
            return false;
    }
    if (reply.response != 0) {
        // For response 1 to Start the cause reads "the portal cancelled the session at Start
        // (response 1)". The number also goes into the error's second field.
        const QString why = reply.response == 1 ? QStringLiteral("cancelled") : QStringLiteral("refused");
        *error = {GrabError::Code::refused, int(reply.response),
                  QStringLiteral("the portal %1 the session at %2 (response %3)").arg(why, method).arg(reply.response)};
        return false;
    }
    return true;
}

// Puts the reason for a failure in m_error and writes `results` on success only. Null is allowed
// for steps whose results nobody reads.
bool PortalScreenCast::step(const QString &method, const QVariantList &args, const QVariantMap &options, int timeoutMs,
                            QVariantMap *results) {
    // A step left unanswered is ended with the session, not on its own:
    // GNOME's backend (43) crashes when the request of a Start whose chooser
    // is still open is closed, while closing the session takes the chooser
    // down cleanly.
    const PortalRequest::Reply reply = PortalRequest::call(m_options.endpoint, kScreenCast, method, args, options,
                                                           timeoutMs, PortalRequest::OnTimeout::leaveOpen);
    if (!accepted(reply, method, &m_error)) return false;
    if (results) *results = reply.results;
    return true;
}

// Properties.Get replies directly, with no request object, so a blocking call is enough. An error
// yields 0, the same as a portal offering no modes, so a failed read does not stop open().
uint PortalScreenCast::availableCursorModes() const {
    QDBusMessage get =
        QDBusMessage::createMethodCall(m_options.endpoint.service, m_options.endpoint.path,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kScreenCast, QStringLiteral("AvailableCursorModes")});
    const QDBusMessage reply = PortalRequest::bus().call(get, QDBus::Block, m_options.timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return 0;
    // Get wraps the property in a variant, which has to be opened before the number can be read.
    return reply.arguments().value(0).value<QDBusVariant>().variant().toUInt();
}

// Can be called again: any earlier session is closed first. After a failure m_session keeps its
// path, so the next open() or the destructor ends whatever the portal had started.
bool PortalScreenCast::open() {
    close();
    m_error = {};
    QVariantMap results;
    // Id128 writes the UUID as bare hex digits. Its braces and dashes would not be allowed in the
    // object path that the token becomes part of.
    const QString sessionToken = QStringLiteral("quibra_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    // The path the session will have: closed at the end even when the
    // portal opens it only after we stopped waiting.
    m_session = sessionPath(PortalRequest::bus(), sessionToken);
    if (!step(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), sessionToken}},
              m_options.timeoutMs, &results))
        return false;
    // The portal's own handle replaces the predicted path and is used from here on.
    m_session = sessionHandle(results);
    if (m_session.isEmpty()) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("the portal opened no screen cast session")};
        return false;
    }
    const QVariant session = QVariant::fromValue(QDBusObjectPath(m_session));

    // The explicit uint matters: a plain int would be marshalled as a signed D-Bus integer, a
    // different type from the unsigned one these options have.
    QVariantMap select{{QStringLiteral("types"), uint(m_options.source)},
                       {QStringLiteral("multiple"), false},
                       {QStringLiteral("persist_mode"), 2u}};
    if (const uint cursor = cursorMode(availableCursorModes(), m_options.withCursor))
        select.insert(QStringLiteral("cursor_mode"), cursor);
    if (!m_options.restoreToken.isEmpty()) select.insert(QStringLiteral("restore_token"), m_options.restoreToken);
    if (!step(QStringLiteral("SelectSources"), {session}, select, m_options.timeoutMs, nullptr)) return false;

    // The one step with the long limit, 180000 ms by default against 20000, since a person may
    // have to choose. Its results replace those of CreateSession in the same map.
    if (!step(QStringLiteral("Start"), {session, QString()}, {}, m_options.startTimeoutMs, &results)) return false;
    m_streams = parseStreams(results.value(QStringLiteral("streams")));
    m_restoreToken = plain(results.value(QStringLiteral("restore_token"))).toString();
    if (m_streams.isEmpty()) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("the portal started a screen cast without streams")};
        return false;
    }

    // This method returns the descriptor in its reply and sends no Response, so it cannot go
    // through step().
    QDBusMessage remote = QDBusMessage::createMethodCall(m_options.endpoint.service, m_options.endpoint.path,
                                                         kScreenCast, QStringLiteral("OpenPipeWireRemote"));
    remote.setArguments({session, QVariantMap()});
    const QDBusMessage answer = PortalRequest::bus().call(remote, QDBus::Block, m_options.timeoutMs);
    // An error reply becomes an invalid descriptor, so one check below covers both a refused call
    // and a reply without a usable descriptor.
    const QDBusUnixFileDescriptor fd = answer.type() == QDBusMessage::ReplyMessage
                                           ? answer.arguments().value(0).value<QDBusUnixFileDescriptor>()
                                           : QDBusUnixFileDescriptor();
    if (!fd.isValid()) {
        m_error = {GrabError::Code::failed, 0,
                   QStringLiteral("the portal gave no PipeWire connection: %1").arg(answer.errorMessage())};
        return false;
    }
    // The message's copy closes with it: keep one of our own.
    m_fd = ::dup(fd.fileDescriptor());
    if (m_fd < 0) {
        m_error = {GrabError::Code::failed, 0, QStringLiteral("cannot keep the PipeWire connection")};
        return false;
    }
    return true;
}

// Hands over ownership: the caller must close the descriptor. Resetting m_fd keeps the destructor
// from closing it as well, and a second call returns -1.
int PortalScreenCast::takePipeWireFd() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void PortalScreenCast::close() {
    // Ends the cast on the desktop's side (its indicator goes away).
    PortalRequest::closeSession(m_options.endpoint, m_session);
}
