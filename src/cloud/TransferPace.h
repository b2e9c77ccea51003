#pragma once

#include <QtGlobal>

// The floor under a transfer's pace, judged once per window: a request
// whose bytes (sent and received together) moved fewer than the floor's
// share during a whole window of moving is too slow. Waiting between the
// request's body and the answer's (the server at work) is not judged here:
// the window only counts while a body is on its way.
class TransferPace {
public:
    explicit TransferPace(qint64 minBytesPerWindow) : m_minBytesPerWindow(minBytesPerWindow) {}

    // At the end of each window: the body bytes sent of `sendTotal`, and the
    // answer's bytes received. True: the transfer is too slow.
    bool windowEnded(qint64 sent, qint64 sendTotal, qint64 received) {
        const qint64 moved = sent + received;
        const bool moving = (sendTotal > 0 && sent < sendTotal) || received > 0;
        const bool slow = moving && m_measuring && moved - m_movedAtCheck < m_minBytesPerWindow;
        m_measuring = moving;
        m_movedAtCheck = moved;
        return slow;
    }

private:
    qint64 m_minBytesPerWindow;
    qint64 m_movedAtCheck = 0;
    bool m_measuring = false;
};
