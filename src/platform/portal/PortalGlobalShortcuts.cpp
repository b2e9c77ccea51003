#include "platform/portal/PortalGlobalShortcuts.h"

#include "platform/ShortcutTriggerText.h"
#include "platform/portal/PortalDisplayAccessProbe.h"
#include "platform/portal/PortalGlobalShortcutsCall.h"
#include "support/AppLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMetaObject>

#include <algorithm>

namespace {

const QString kGlobalShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One entry of BindShortcuts' a(sa{sv}): the shortcut's id and its properties.
struct PortalShortcutEntry {
    QString id;
    QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(PortalShortcutEntry)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcutEntry &entry) {
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcutEntry &entry) {
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

void registerShortcutTypes() {
    static const bool once = [] {
        qDBusRegisterMetaType<PortalShortcutEntry>();
        qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
        return true;
    }();
    Q_UNUSED(once);
}

QStringList descriptionsOf(const std::vector<PortalGlobalShortcuts::Shortcut> &shortcuts) {
    QStringList names;
    for (const auto &shortcut : shortcuts) names << shortcut.description;
    return names;
}

}  // namespace

PortalGlobalShortcuts::PortalGlobalShortcuts(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)) {
    registerShortcutTypes();
    // Presses come as signals of the portal object, for every session of
    // this connection; the session's path tells ours apart.
    PortalRequest::bus().connect(m_options.endpoint.service, m_options.endpoint.path, kGlobalShortcutsInterface,
                                 QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
}

PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    PortalRequest::bus().disconnect(m_options.endpoint.service, m_options.endpoint.path, kGlobalShortcutsInterface,
                                    QStringLiteral("Activated"), this, SLOT(onActivated(QDBusMessage)));
    delete m_call;
    closeSession();
}

bool PortalGlobalShortcuts::offered(const PortalEndpoint &endpoint, int timeoutMs) {
    return PortalDisplayAccessProbe::interfaceVersion(endpoint, kGlobalShortcutsInterface, timeoutMs) > 0;
}

void PortalGlobalShortcuts::askOffered(const PortalEndpoint &endpoint, int timeoutMs,
                                       std::function<void(bool)> answer) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        endpoint.service, endpoint.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kGlobalShortcutsInterface, QStringLiteral("version")});
    // The bus ends the call with an error at the deadline.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, timeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher *call) {
                         const QDBusMessage reply = call->reply();
                         call->deleteLater();
                         answer(reply.type() == QDBusMessage::ReplyMessage &&
                                reply.arguments().value(0).value<QDBusVariant>().variant().toUInt() > 0);
                     });
}

HotKeyGrabResult PortalGlobalShortcuts::grab(quint32, quint32, quint32) {
    // Held for a moment (Esc while a countdown runs): the desktop would ask
    // the user about a shortcut that is gone again before they answer.
    return {HotKeyGrabResult::Code::failed, 0, QStringLiteral("the portal binds only named shortcuts")};
}

HotKeyGrabResult PortalGlobalShortcuts::grabNamed(quint32 id, quint32 keyCode, quint32 modifiers,
                                                  const HotKeyName &name) {
    if (name.isEmpty()) return grab(id, keyCode, modifiers);
    const auto trigger = ShortcutTriggerText::portalTrigger(keyCode, modifiers);
    if (!trigger)
        return {HotKeyGrabResult::Code::keyNotInLayout, 0, QStringLiteral("key code %1 has no symbol").arg(keyCode)};
    m_grabs[id] = {name.action, name.description.isEmpty() ? name.action : name.description, *trigger};
    scheduleSync();
    return {};
}

bool PortalGlobalShortcuts::busy() const {
    return m_call || m_syncQueued;
}

void PortalGlobalShortcuts::ungrab(quint32 id) {
    if (m_grabs.erase(id)) scheduleSync();
}

std::vector<PortalGlobalShortcuts::Shortcut> PortalGlobalShortcuts::wanted() const {
    // One entry per action (the portal's ids must be unique), in the order
    // they were grabbed, which the caller keeps from one round to the next.
    std::vector<Shortcut> shortcuts;
    for (const auto &grab : m_grabs) {
        const Shortcut &shortcut = grab.second;
        const auto same = std::find_if(shortcuts.begin(), shortcuts.end(),
                                       [&](const Shortcut &other) { return other.action == shortcut.action; });
        if (same != shortcuts.end())
            *same = shortcut;  // the later grab wins
        else
            shortcuts.push_back(shortcut);
    }
    return shortcuts;
}

void PortalGlobalShortcuts::scheduleSync() {
    if (m_syncQueued) return;
    m_syncQueued = true;
    // After the caller's whole round of releases and grabs.
    QMetaObject::invokeMethod(this, &PortalGlobalShortcuts::sync, Qt::QueuedConnection);
}

void PortalGlobalShortcuts::sync() {
    m_syncQueued = false;
    if (m_call) {
        m_dirty = true;  // looked at again when the request under way ends
        return;
    }
    std::vector<Shortcut> shortcuts = wanted();
    // Everything released (the shortcut editor listening for a new key, or
    // the app about to register again): the session stays, presses find no
    // grab and are dropped, and the same keys come back without asking the
    // desktop, which may show the user a dialog for every new session.
    if (shortcuts.empty()) return;
    if (shortcuts == m_bound && !m_session.isEmpty()) return;
    if (shortcuts == m_lastRefused) return;  // the user said no to exactly these
    // A fresh session per set: the old one's bindings go with it, on every
    // portal, and nothing is left half-bound.
    closeSession();
    m_bound.clear();
    m_lastRefused.clear();
    createSession(std::move(shortcuts));
}

PortalGlobalShortcutsCall *PortalGlobalShortcuts::newCall(const QString &method) {
    m_call = new PortalGlobalShortcutsCall(m_options.endpoint, kGlobalShortcutsInterface, method, this);
    return m_call;
}

void PortalGlobalShortcuts::createSession(std::vector<Shortcut> shortcuts) {
    static int sessions = 0;
    const QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("quibrakeys%1").arg(++sessions)}};
    newCall(QStringLiteral("CreateSession"))
        ->start({}, options, m_options.sessionTimeoutMs, [this, shortcuts](const PortalRequest::Reply &reply) {
            m_call->deleteLater();
            m_call = nullptr;
            // Older portals give the handle as a string, newer as a path.
            const QVariant handle = reply.results.value(QStringLiteral("session_handle"));
            const QString session = handle.userType() == qMetaTypeId<QDBusObjectPath>()
                                        ? handle.value<QDBusObjectPath>().path()
                                        : handle.toString();
            if (!reply.succeeded() || session.isEmpty()) {
                refuse(shortcuts, reply.cause.isEmpty()
                                      ? QStringLiteral("CreateSession answered %1").arg(reply.response)
                                      : reply.cause);
                finishStage();
                return;
            }
            m_session = session;
            bind(shortcuts);
        });
}

void PortalGlobalShortcuts::bind(std::vector<Shortcut> shortcuts) {
    QList<PortalShortcutEntry> entries;
    for (const Shortcut &shortcut : shortcuts) {
        entries.append({shortcut.action,
                        {{QStringLiteral("description"), shortcut.description},
                         {QStringLiteral("preferred_trigger"), shortcut.trigger}}});
    }
    const QVariantList args{QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(entries), QString()};
    newCall(QStringLiteral("BindShortcuts"))
        ->start(args, {}, m_options.bindTimeoutMs, [this, shortcuts](const PortalRequest::Reply &reply) {
            m_call->deleteLater();
            m_call = nullptr;
            if (!reply.succeeded()) {
                closeSession();
                refuse(shortcuts, reply.cause.isEmpty()
                                      ? QStringLiteral("BindShortcuts answered %1").arg(reply.response)
                                      : reply.cause);
            } else {
                m_bound = shortcuts;
                logg(LogArea::app, QStringLiteral("global shortcuts bound through the desktop portal"));
            }
            finishStage();
        });
}

void PortalGlobalShortcuts::finishStage() {
    if (!m_dirty) return;
    m_dirty = false;
    scheduleSync();
}

void PortalGlobalShortcuts::refuse(const std::vector<Shortcut> &shortcuts, const QString &cause) {
    m_lastRefused = shortcuts;
    if (m_refused) m_refused(descriptionsOf(shortcuts), cause);
}

void PortalGlobalShortcuts::closeSession() {
    PortalRequest::closeSession(m_options.endpoint, m_session);
}

void PortalGlobalShortcuts::onActivated(const QDBusMessage &message) {
    // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
    const QVariantList args = message.arguments();
    if (args.size() < 2 || m_bound.empty() || !m_press) return;
    if (args.at(0).value<QDBusObjectPath>().path() != m_session) return;
    const QString shortcut = args.at(1).toString();
    // The caller's ids change each time it registers again; the action
    // name stays. The latest grab of the action is the one bound.
    for (auto it = m_grabs.rbegin(); it != m_grabs.rend(); ++it) {
        if (it->second.action == shortcut) {
            m_press(it->first);
            return;
        }
    }
}
