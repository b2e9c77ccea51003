#pragma once

#include "core/UserNotifier.h"

#include <QString>

#include <vector>

// Desktop notices about a take, kept out of its picture: while held, a
// notice that is not critical waits (the notification daemon may show it
// anywhere, also inside the recorded region) and goes out in order on
// release. Critical ones, which need the user now, always go out at once.
// Main thread only.
class HeldNotices : public UserNotifier {
public:
    explicit HeldNotices(UserNotifier &target) : m_target(target) {}

    void send(const QString &title, const QString &body, bool sound, bool critical) override;

    void hold() { m_holding = true; }
    // Sends what waited, in order, and stops holding.
    void release();
    bool isHolding() const { return m_holding; }

private:
    struct Notice {
        QString title, body;
        bool sound = false;
    };
    UserNotifier &m_target;
    bool m_holding = false;
    std::vector<Notice> m_waiting;
};
