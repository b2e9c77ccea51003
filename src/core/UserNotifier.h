#pragma once

#include <QString>

// Sends a user-facing notice (title and body). `sound` asks for the default
// sound; a `critical` notice is shown another way when the desktop's
// notifications are unavailable. NotificationManager is the real one; code
// that only needs to tell the user something takes this interface.
class UserNotifier {
public:
    virtual ~UserNotifier() = default;
    virtual void send(const QString &title, const QString &body, bool sound, bool critical) = 0;
};
