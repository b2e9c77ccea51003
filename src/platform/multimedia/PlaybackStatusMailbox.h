#pragma once

#include "platform/multimedia/RequestedPlayback.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Carries a player's reports from the media thread to the main thread, the
// newest only: a report that comes while another waits for the main thread
// replaces it, so a busy main thread finds one report, not a queue of them.
class PlaybackStatusMailbox {
public:
    using Receiver = std::function<void(const PlaybackStatus &)>;

    // Main thread. Cleared when the player goes: reports on their way then
    // go nowhere.
    void setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }
    // Any thread.
    static void post(const std::shared_ptr<PlaybackStatusMailbox> &mailbox, const PlaybackStatus &status);

private:
    void deliver();

    std::mutex m_mutex;
    std::optional<PlaybackStatus> m_waiting;
    Receiver m_receiver;  // main thread only
};
