#pragma once

#include <QString>

// Why a Do Not Disturb call failed: a short domain naming the tool or bus
// ("gsettings", "xfconf-query", a D-Bus error name) and a code (an exit
// status, or -1 when the tool could not run). Never user text.
struct DndError {
    QString domain;
    int code = 0;
};

// Whether a backend can work on this desktop, and why not.
struct DndAvailability {
    bool available = false;
    QString reason;  // user-readable, when not available
};

// The current state, or why it could not be read.
struct DndState {
    bool ok = false;
    bool on = false;
    DndError error;
};

// The outcome of turning Do Not Disturb on or off.
struct DndResult {
    bool ok = false;
    DndError error;
};

// One desktop's Do Not Disturb switch. Every call blocks (child processes,
// D-Bus round trips): call from worker threads only. Implementations are safe
// to call from two threads at once.
class DndBackend {
public:
    virtual ~DndBackend() = default;

    // Stable identifier: "gnome", "kde", "xfce" or "none".
    virtual QString name() const = 0;
    // True when the switch outlives the process, so an interrupted session
    // must be undone at the next start. A KDE inhibition ends with our D-Bus
    // connection; GNOME's and Xfce's settings stay as set.
    virtual bool persistsAfterExit() const = 0;

    virtual DndAvailability availability() = 0;
    virtual DndState currentState() = 0;
    virtual DndResult turnOn() = 0;
    virtual DndResult turnOff() = 0;
};
