#pragma once

#include "core/Permission.h"

#include <QString>

// What the session allows this process now. Checks never prompt: this
// system has no prompts for these grants; the user changes the session
// (groups, sandbox, devices) with the help of the in-app guide.
class PermissionProbe {
public:
    struct Outcome {
        bool granted = false;
        QString cause;  // why not: for the log and the guide, never user text
    };

    virtual ~PermissionProbe() = default;
    // Called on the main thread; returns within a couple of seconds.
    virtual Outcome check(Permission permission) = 0;
};
