#pragma once

#include <QByteArray>
#include <QString>

// What the display server lets this process do. These checks stand in for
// the grants a user gives on other systems.
class DisplayAccessProbe {
public:
    struct Result {
        bool granted = false;
        QString cause;  // why not, for the log and the permissions guide
    };

    virtual ~DisplayAccessProbe() = default;
    // The screen's pixels can be read. `displayName` empty: the session's.
    virtual Result screenReadable(const QByteArray &displayName) = 0;
    // Input events can be posted (automatic scrolling, keys).
    virtual Result inputInjection(const QByteArray &displayName) = 0;
};
