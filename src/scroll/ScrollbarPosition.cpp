#include "scroll/ScrollbarPosition.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool sameBar(const ScrollbarGauge::Thumb &a, const ScrollbarGauge::Thumb &b) {
    return std::abs(a.barTop - b.barTop) <= 1 && std::abs(a.barBottom - b.barBottom) <= 1 &&
           std::abs(a.length - b.length) <= 2;
}

}  // namespace

void ScrollbarPosition::add(double y, const ScrollbarGauge::Thumb &thumb) {
    if (!sameBar(m_reference, thumb)) return;
    m_minTop = m_n ? std::min(m_minTop, thumb.centre) : thumb.centre;
    m_maxTop = m_n ? std::max(m_maxTop, thumb.centre) : thumb.centre;
    ++m_n;
    m_y += y;
    m_t += thumb.centre;
    m_yy += y * y;
    m_yt += y * thumb.centre;
    m_tt += thumb.centre * thumb.centre;
    const double d = m_n * m_yy - m_y * m_y;
    if (d <= 0) return;
    m_slope = (m_n * m_yt - m_y * m_t) / d;
    m_offset = (m_t - m_slope * m_y) / m_n;
}

bool ScrollbarPosition::learnt() const {
    return m_n >= kFrames && m_maxTop - m_minTop >= kThumbRows && m_slope > 0;
}

std::optional<double> ScrollbarPosition::position(const ScrollbarGauge::Thumb &thumb) const {
    if (!learnt() || !sameBar(m_reference, thumb)) return std::nullopt;
    return (thumb.centre - m_offset) / m_slope;
}

double ScrollbarPosition::tolerance(double y) const {
    if (!learnt()) return 0.0;
    // The new reading is off by up to half a row (the thumb sits on whole
    // rows); the line's prediction by its standard error, from the frames'
    // spread about it, counted three times over.
    const double mean = m_y / m_n;
    const double syy = m_yy - m_n * mean * mean;
    // The spread is at least that of whole-row positions (1/12 of a row
    // squared), however well a few frames happened to fit.
    const double residual = std::max(1.0 / 12, (m_tt - m_offset * m_t - m_slope * m_yt) / std::max(1, m_n - 2));
    const double predicted = std::sqrt(residual * (1.0 / m_n + (y - mean) * (y - mean) / std::max(1.0, syy)));
    return (0.5 + 0.15 + 3 * predicted) / m_slope;
}

std::optional<ScrollbarPosition::Reading> ScrollbarPosition::read(const ScrollbarGauge::Thumb &thumb,
                                                                  bool atTrackEnd) const {
    const auto at = position(thumb);
    if (!at) return std::nullopt;
    Reading reading{*at, tolerance(*at)};
    if (atTrackEnd) {
        const double quarterRow = 0.25 / m_slope;
        reading.position -= quarterRow;
        reading.tolerance -= quarterRow;
    }
    return reading;
}
