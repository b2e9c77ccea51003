#pragma once

#include <QString>

// The failure side of every Scroll Snip outcome. `message` is shown to the
// user as it stands, except the exact text "Cancelled.", which means the user
// cancelled and the caller shows nothing.
struct ScrollCaptureError {
    QString message;
    // Set only by automatic capture to ask for manual capture instead; such a
    // failure never reaches the Scroll Snip's caller.
    bool isFallback = false;

    static constexpr const char *kCancelled = "Cancelled.";

    QString description() const { return message; }
    bool isCancellation() const { return message == QLatin1String(kCancelled); }
};
