/*
 * Turns pointer positions and keys into calls on the trim model and keeps no state. A press goes
 * through fractionAt() and chooseHandle(), and the handle chosen there is given to drag() for that
 * press and the moves after it.
 */
#include "recording/trim/TrimInteraction.h"

#include <algorithm>
#include <cmath>

namespace TrimInteraction {

namespace {
constexpr double kGrabDistance = 0.06;
}

TrimController::Handle chooseHandle(double f, double startFrac, double endFrac) {
    const double dS = std::abs(f - startFrac);
    const double dE = std::abs(f - endFrac);
    // With start 0.2 and end 0.5, a press at 0.24 is 0.04 from the start and takes it; at 0.3 it
    // is 0.1 away and moves the playhead.
    if (dE > dS) return dS < kGrabDistance ? TrimController::Handle::start : TrimController::Handle::playhead;
    return dE < kGrabDistance ? TrimController::Handle::end : TrimController::Handle::playhead;
}

double fractionAt(double x, double width) {
    // Written as a negation so that a NaN width gives 0 too.
    if (!(width > 0)) return 0;
    const double f = x / width;
    if (!(f > 0)) return 0;  // negative or not a number
    return std::min(f, 1.0);
}

void drag(TrimController &c, TrimController::Handle handle, double f) {
    switch (handle) {
        case TrimController::Handle::start:
            c.setStart(f, true);
            break;
        case TrimController::Handle::end:
            c.setEnd(f, true);
            break;
        case TrimController::Handle::playhead:
            c.seek(f);
            break;
    }
}

bool handleKey(TrimController &c, int key, Qt::KeyboardModifiers modifiers, const QString &text) {
    if (!c.isEditable()) return false;
    if (key == Qt::Key_Space) {
        c.togglePlay();
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const double step = modifiers.testFlag(Qt::ShiftModifier) ? 0.05 : 0.01;
        // The sum may leave 0 to 1: Shift and Right at 0.98 asks seek() for 1.03.
        c.seek(c.playFrac() + (key == Qt::Key_Left ? -step : step));
        return true;
    }
    const QString typed = text.toLower();
    if (typed == QLatin1String("i")) {
        c.setInAtPlayhead();
        return true;
    }
    if (typed == QLatin1String("o")) {
        c.setOutAtPlayhead();
        return true;
    }
    return false;
}

}  // namespace TrimInteraction
