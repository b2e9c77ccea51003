#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Why a call to the desktop's notification service failed: the D-Bus error
// name as the domain and Qt's error type as the code. Never user text.
struct NotificationError {
    QString domain;
    int code = 0;
};

// What the notification service said when asked whether it is there.
struct NotificationServerStatus {
    bool available = false;    // the service answered
    QStringList capabilities;  // as the service lists them, when available
    NotificationError error;   // why not, when unavailable
};

// One notice as the desktop shows it.
struct NotificationRequest {
    QString title;
    QString body;  // plain text; the backend escapes it where the server reads markup
    bool sound = false;
};

// The desktop's notification service. Calls return at once; handlers run
// later on the thread the backend belongs to. Backends are used from that
// thread only.
class NotificationBackend {
public:
    using ProbeHandler = std::function<void(const NotificationServerStatus &)>;
    using DeliverHandler = std::function<void(const std::optional<NotificationError> &)>;

    virtual ~NotificationBackend() = default;

    // Asks the service whether it answers (and what it can do).
    virtual void probe(ProbeHandler handler) = 0;
    // Shows one notice; every notice is a new one, none replaces another.
    // The handler gets nothing on success, the service's error otherwise.
    virtual void deliver(const NotificationRequest &request, DeliverHandler handler) = 0;
};
