/*
 * Both conversions go through one ratio, which calibrate() overwrites with its latest measurement.
 */
#include "scroll/WheelCalibration.h"

#include "support/Numeric.h"

#include <algorithm>

int WheelCalibration::clicksFor(int pixels) const {
    if (pixels <= 0) return 0;
    return std::max(1, toIntClamped(double(pixels) / m_pixelsPerClick, 1));
}

int WheelCalibration::pixelsFor(int clicks) const {
    return toIntClamped(double(clicks) * m_pixelsPerClick);
}

void WheelCalibration::calibrate(int clicks, std::optional<int> travel) {
    if (clicks <= 0 || !travel || *travel <= 0) return;
    // 300 pixels over 4 clicks give 75; earlier measurements are not averaged in.
    m_pixelsPerClick = double(*travel) / double(clicks);
    m_measured = true;
}
