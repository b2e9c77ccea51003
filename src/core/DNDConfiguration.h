#pragma once

#include <QString>

// The answer of a Do Not Disturb configuration check: whether this desktop's
// Do Not Disturb switch can be used, and why not.
struct DNDConfiguration {
    bool configured = false;
    QString backend;  // "gnome", "kde", "xfce" or "none"
    QString reason;   // user-readable, when not configured
};
