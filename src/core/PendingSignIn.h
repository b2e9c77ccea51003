#pragma once

#include "support/SharedInstance.h"

#include <QtGlobal>

#include <functional>
#include <optional>

// A sign-in the user started from the application: opening the service's
// sign-in page in the browser begins one, and the sign-in link that comes
// back within the next ten minutes ends it. Only such a link connects an
// account without asking; any other link (a page or program handing over
// someone else's token) makes the application ask the user first.
//
// The preferences and onboarding windows call begin() right before they
// open the sign-in page. Main thread only.
class PendingSignIn : public LentShared<PendingSignIn> {
public:
    static constexpr qint64 kWindowMs = 10 * 60 * 1000;

    // `clockMs` is a monotonic clock in milliseconds (tests); the system's
    // steady clock without it.
    explicit PendingSignIn(std::function<qint64()> clockMs = {});
    ~PendingSignIn() { forgetShared(this); }

    // The sign-in page is about to open.
    void begin();
    bool isPending() const;
    // Ends the pending sign-in; true when one was pending.
    bool consume();

private:
    qint64 now() const;

    std::function<qint64()> m_clockMs;
    std::optional<qint64> m_startedAt;
};
