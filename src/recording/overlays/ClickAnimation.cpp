/*
 * Turns an animation type and the seconds since the click into the shapes to paint, keeping no
 * clock or state of its own. shapesAt runs the time through stepAt, or through a spring for the
 * halo's growth, and lerp maps that progress onto scale while opacity falls from 1 to 0.
 * durationMs has to cover the latest step in shapesAt, so the two change together.
 */
#include "recording/overlays/ClickAnimation.h"

#include "core/Brand.h"
#include "ui/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace ClickAnimation {

namespace {

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(float(alpha));
    return colour;
}

// Progress of a step that starts at `start` and lasts `span`, eased out.
double stepAt(double seconds, double start, double span) {
    // The clamp holds a step at 0 until `start` and at 1 after its end. With start 0.15 and span
    // 0.4, t = 0.35 gives easeOut(0.5). `span` must not be zero.
    return easeOut(std::clamp((seconds - start) / span, 0.0, 1.0));
}

double lerp(double from, double to, double t) {
    return from + (to - from) * t;
}

const QColor kSystemBlue(0, 122, 255);
const QColor kSystemYellow(255, 204, 0);

}  // namespace

double easeOut(double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    // Returns the ends exactly, so a finished fade reaches opacity 0 without a rounding remainder.
    if (x <= 0 || x >= 1) return x;
    // The cubic Bézier (0,0) (0,0) (0.58,1) (1,1): solve for t at x, then y(t).
    auto bx = [](double t) { return 3 * (1 - t) * t * t * 0.58 + t * t * t; };
    auto by = [](double t) { return 3 * (1 - t) * t * t + t * t * t; };
    double lo = 0, hi = 1, t = x;
    // bx rises steadily over 0..1, so halving the interval closes in on the one t that gives x; 40
    // halvings leave about 1e-12. For x = 0.5, t is near 0.626 and the result near 0.68: ahead of
    // linear, as an ease-out should be.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bx(t) < x)
            lo = t;
        else
            hi = t;
    }
    return by(t);
}

QRectF Shape::bounds(double side) const {
    const double extent = kBaseSide * scale;
    // At scale 1.5 in a side of 188 the extent is 180, running from 4 to 184.
    const double centre = side / 2;
    return {centre - extent / 2, centre - extent / 2, extent, extent};
}

QList<Shape> shapesAt(ClickAnimationType type, double seconds) {
    const double t = std::max(0.0, seconds);
    switch (type) {
        case ClickAnimationType::doubleRipple: {
            const double first = stepAt(t, 0.0, 0.4);
            // Until 0.15 s this ring waits at scale 0.1 and full opacity; it ends at 0.55 s,
            // inside the 600 ms of durationMs.
            const double second = stepAt(t, 0.15, 0.4);
            return {
                Shape{false, Brand::accent(), 3, lerp(0.1, 1.0, first), 1.0 - first},
                Shape{false, withAlpha(Brand::accent(), 0.8), 2, lerp(0.1, 1.2, second), 1.0 - second},
            };
        }
        case ClickAnimationType::sonarPulse: {
            const double step = stepAt(t, 0.0, 0.5);
            return {Shape{true, withAlpha(kSystemBlue, 0.5), 0, lerp(0.1, 1.5, step), 1.0 - step}};
        }
        case ClickAnimationType::yellowHalo: {
            // Springs from 0.5 to 1.0 and fades out from 0.2 s on.
            const double spring = SpringCurve::progress(t, 0.3, 0.6);
            const double fade = stepAt(t, 0.2, 0.3);
            return {Shape{true, withAlpha(kSystemYellow, 0.6), 0, lerp(0.5, 1.0, spring), 1.0 - fade}};
        }
        case ClickAnimationType::none:
            break;
    }
    return {};
}

int durationMs(ClickAnimationType type) {
    switch (type) {
        case ClickAnimationType::doubleRipple:
            return 600;
        case ClickAnimationType::sonarPulse:
        case ClickAnimationType::yellowHalo:
            return 500;
        case ClickAnimationType::none:
            break;
    }
    return 0;
}

}  // namespace ClickAnimation
