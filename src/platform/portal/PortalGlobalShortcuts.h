#pragma once

#include "platform/HotKeyBackend.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusMessage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>

class PortalGlobalShortcutsCall;

// Global shortcuts through the desktop portal's GlobalShortcuts interface,
// for Wayland sessions whose portal offers it. The desktop, not this
// process, owns the keys: the app's shortcuts are bound in one session, by
// their action names ("full-snip"), with the stored combination as the
// preferred trigger; the desktop may ask the user, and may pick other keys.
//
// grab() therefore answers at once for what it can tell (an unnamed
// combination, a key with no symbol) and binds later: the grabs and
// releases of one turn of the event loop are bound together, and only
// when the set of (action, trigger) pairs changed, so registering the same
// shortcuts again under new ids asks nothing of the desktop. Releasing
// every shortcut keeps the session (its presses are dropped) until other
// keys are grabbed or the backend goes. A refusal arrives through the
// refusal handler. Main thread only.
class PortalGlobalShortcuts : public QObject, public HotKeyBackend {
    Q_OBJECT
public:
    struct Options {
        PortalEndpoint endpoint;
        int sessionTimeoutMs = 10000;
        // Binding may show the desktop's dialog and wait on the user.
        int bindTimeoutMs = 300000;
    };

    explicit PortalGlobalShortcuts(Options options, QObject *parent = nullptr);
    PortalGlobalShortcuts() : PortalGlobalShortcuts(Options{}) {}
    ~PortalGlobalShortcuts() override;

    // Whether the portal at `endpoint` offers GlobalShortcuts.
    static bool offered(const PortalEndpoint &endpoint, int timeoutMs);
    // The same without waiting: `answer` is called on this thread's event
    // loop once the portal answered, or with false once `timeoutMs` passed.
    static void askOffered(const PortalEndpoint &endpoint, int timeoutMs, std::function<void(bool)> answer);

    void setPressHandler(PressHandler handler) override { m_press = std::move(handler); }
    // Unnamed combinations are refused: the desktop lists shortcuts by name.
    HotKeyGrabResult grab(quint32 id, quint32 keyCode, quint32 modifiers) override;
    HotKeyGrabResult grabNamed(quint32 id, quint32 keyCode, quint32 modifiers, const HotKeyName &name) override;
    void ungrab(quint32 id) override;
    void setRefusalHandler(RefusalHandler handler) override { m_refused = std::move(handler); }

    // The portal session the shortcuts are bound in; empty while none is.
    QString boundSession() const { return m_bound.empty() ? QString() : m_session; }
    // Whether a request to the portal is under way or about to start.
    bool busy() const;

    struct Shortcut {
        QString action;
        QString description;
        QString trigger;
        bool operator==(const Shortcut &) const = default;
    };

private Q_SLOTS:
    void onActivated(const QDBusMessage &message);

private:
    std::vector<Shortcut> wanted() const;
    void scheduleSync();
    void sync();
    void createSession(std::vector<Shortcut> shortcuts);
    void bind(std::vector<Shortcut> shortcuts);
    void finishStage();
    void refuse(const std::vector<Shortcut> &shortcuts, const QString &cause);
    void closeSession();
    PortalGlobalShortcutsCall *newCall(const QString &method);

    Options m_options;
    PressHandler m_press;
    RefusalHandler m_refused;
    std::map<quint32, Shortcut> m_grabs;  // by the caller's id
    std::vector<Shortcut> m_bound;        // what the session holds
    std::vector<Shortcut> m_lastRefused;  // not asked again until it changes
    QString m_session;
    QPointer<PortalGlobalShortcutsCall> m_call;  // the request under way
    bool m_syncQueued = false;
    bool m_dirty = false;
};
