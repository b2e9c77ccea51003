/*
 * Admits frames against a count cap and a byte cap; both are checked before either counter moves,
 * so a refused frame changes only the stored reason.
 */
#include "scroll/ScrollFrameBudget.h"

bool ScrollFrameBudget::canAdd(qint64 frameBytes) const {
    return m_frames < m_maxFrames && frameBytes <= m_maxBytes - m_bytes;
}

bool ScrollFrameBudget::tryAdd(const QImage &frame) {
    const qint64 size = frameBytes(frame);
    if (m_frames >= m_maxFrames) {
        m_refusal = "frame limit";
        return false;
    }
    // Comparing with the remaining bytes avoids a sum that could overflow.
    if (size > m_maxBytes - m_bytes) {
        m_refusal = "memory budget";
        return false;
    }
    ++m_frames;
    m_bytes += size;
    m_refusal = "";
    return true;
}
