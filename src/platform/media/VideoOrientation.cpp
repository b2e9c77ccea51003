#include "platform/media/VideoOrientation.h"

#include <cmath>

namespace {

// Values this close to -1, 0 or 1 are taken as exact, so a quarter turn
// stored with rounding still turns pixels exactly.
double snapped(double value) {
    for (double exact : {-1.0, 0.0, 1.0}) {
        if (std::abs(value - exact) < 1e-4) return exact;
    }
    return value;
}

}  // namespace

VideoOrientation VideoOrientation::fromDisplayMatrix(const int32_t *matrix) {
    if (!matrix) return {};
    const double a = matrix[0] / 65536.0;
    const double b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0;
    const double d = matrix[4] / 65536.0;
    const double row0 = std::hypot(a, b);
    const double row1 = std::hypot(c, d);
    if (!(row0 > 1e-6) || !(row1 > 1e-6) || !std::isfinite(row0) || !std::isfinite(row1)) return {};
    VideoOrientation o;
    o.a = snapped(a / row0);
    o.b = snapped(b / row0);
    o.c = snapped(c / row1);
    o.d = snapped(d / row1);
    // Rows that do not span the plane (parallel) carry no orientation.
    if (std::abs(o.a * o.d - o.b * o.c) < 1e-6) return {};
    return o;
}

bool VideoOrientation::swapsAxes() const {
    return std::abs(b) > std::abs(a);
}

QSize VideoOrientation::displaySize(const QSize &stored) const {
    const double w = stored.width();
    const double h = stored.height();
    // std::round rounds halves away from zero.
    const double x = std::round(std::abs(w * a + h * c));
    const double y = std::round(std::abs(w * b + h * d));
    return QSize(static_cast<int>(x), static_cast<int>(y));
}
