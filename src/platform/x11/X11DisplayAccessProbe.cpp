#include "platform/x11/X11DisplayAccessProbe.h"

#include "platform/x11/X11SessionProbe.h"

namespace {

DisplayAccessProbe::Result from(const X11SessionProbe::Result &result) {
    return {result.granted, result.cause};
}

}  // namespace

DisplayAccessProbe::Result X11DisplayAccessProbe::screenReadable(const QByteArray &displayName) {
    return from(X11SessionProbe::rootWindowReadable(displayName));
}

DisplayAccessProbe::Result X11DisplayAccessProbe::inputInjection(const QByteArray &displayName) {
    return from(X11SessionProbe::xtestPresent(displayName));
}
