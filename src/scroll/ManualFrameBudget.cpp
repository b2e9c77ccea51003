/*
 * Probing and adding share one check, so both judge a frame by the same caps.
 */
#include "scroll/ManualFrameBudget.h"

#include <algorithm>

qint64 ManualFrameBudget::newRows(const Frame &frame) {
    if (!frame.travel) return frame.height;
    // Travel 100 in a 900-row frame counts 116 rows; travel 890 stops at 900.
    return std::min<qint64>(frame.height, qint64(std::max(0, *frame.travel)) + kTravelSlack);
}

const char *ManualFrameBudget::check(const Frame &frame) const {
    if (m_frames >= m_limits.maxFrames) return "frame limit";
    if (frame.heldBytes > m_limits.maxHeldBytes) return "memory budget";
    const qint64 rows = m_outputRows + newRows(frame);
    // Dividing the cap avoids overflow in rows times rowBytes; the zero test guards the division.
    if (frame.rowBytes > 0 && rows > m_limits.maxOutputBytes / frame.rowBytes) return "size limit of the result";
    return nullptr;
}

bool ManualFrameBudget::tryAdd(const Frame &frame) {
    if (const char *refusal = check(frame)) {
        m_refusal = refusal;
        return false;
    }
    ++m_frames;
    // Only accepted frames reach this sum, so a refused one leaves later checks unaffected.
    m_outputRows += newRows(frame);
    m_refusal = "";
    return true;
}
