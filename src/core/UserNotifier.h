#pragma once

#include <QString>

#include <functional>

// Sends a user-facing notice (title and body). `sound` asks for the default
// sound; a `critical` notice is shown another way when the desktop's
// notifications are unavailable. NotificationManager is the real one; code
// that only needs to tell the user something takes this interface.
class UserNotifier {
public:
    virtual ~UserNotifier() = default;
    virtual void send(const QString &title, const QString &body, bool sound, bool critical) = 0;
    // A notice that is not critical and tells something only while
    // `stillTrue` holds (checked on the notifier's thread): a notifier that
    // holds notices back drops it, rather than show it late, once it no
    // longer holds.
    virtual void sendWhile(const QString &title, const QString &body, bool sound, std::function<bool()> stillTrue) {
        if (!stillTrue || stillTrue()) send(title, body, sound, false);
    }
};
