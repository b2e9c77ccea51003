#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Where the desktop portal answers: its bus name and object. Tests point it
// at a stand-in under a name of their own.
struct PortalEndpoint {
    QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QString path = QStringLiteral("/org/freedesktop/portal/desktop");
};

// One call of a portal method that answers at once with a request object
// and later with the result in that object's Response signal. The calling
// thread blocks until the answer comes or the time is up (a request still
// open then is closed, so the portal drops it): the answer is awaited on a
// thread of the request's own, so none of the caller's events run in
// between, and a grab never finds itself called again halfway. Any thread.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    struct Reply {
        enum class Status {
            answered,    // `response` and `results` hold the portal's answer
            noPortal,    // no portal on the bus
            notOffered,  // the portal answers but has no such interface or method
            callFailed,  // the method call itself was refused
            timedOut,    // no answer in time; the request was closed
        };
        Status status = Status::callFailed;
        uint response = 2;  // 0 success, 1 cancelled by the user, 2 other end
        QVariantMap results;
        QString cause;  // for the log

        bool succeeded() const { return status == Status::answered && response == 0; }
    };

    // What becomes of a request that got no answer in time: closed, or left
    // to the caller, who ends it another way (a session's Close).
    enum class OnTimeout { close, leaveOpen };

    // Calls `interface`.`method`(args…, options) with a handle token added
    // to `options`, and waits up to `timeoutMs` for the answer.
    static Reply call(const PortalEndpoint &endpoint, const QString &interface, const QString &method,
                      const QVariantList &args, QVariantMap options, int timeoutMs,
                      OnTimeout onTimeout = OnTimeout::close);

    // Ends every request under way at once as unanswered, and answers
    // every later one so without asking: the program is quitting, and no
    // thread may sit out a portal's deadline then. Any thread.
    static void abandonAll();

    // The object path the portal gives the request of `token` made over `bus`.
    static QString requestPath(const QDBusConnection &bus, const QString &token);
    // The bus connection requests are made over. Sessions a request opened
    // belong to it: later calls on them must come over it too.
    static QDBusConnection bus();
    // Asks the portal to end the session at `sessionPath` (opened over
    // bus()), without waiting: the desktop drops its indicator and any
    // devices or streams the session held. Clears `sessionPath`.
    static void closeSession(const PortalEndpoint &endpoint, QString &sessionPath);

Q_SIGNALS:
    void answered();
    void abandonedNow();

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    PortalRequest() = default;
    Reply wait(const PortalEndpoint &endpoint, const QString &interface, const QString &method,
               const QVariantList &args, QVariantMap options, int timeoutMs, OnTimeout onTimeout);
    bool listen(const PortalEndpoint &endpoint, const QString &path);
    // Runs an event loop until `finished` or abandonAll(); false when abandoned.
    template <typename Sender, typename Signal>
    bool waitFor(const Sender *sender, Signal finished, int timeoutMs);
    static Reply abandonedReply(const QString &interface, const QString &method);
    void stopListening(const PortalEndpoint &endpoint);

    QString m_path;
    bool m_answered = false;
    bool m_abandoned = false;
    uint m_response = 2;
    QVariantMap m_results;
};
