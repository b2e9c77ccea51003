#include "platform/x11/X11InputTwo.h"

#include <xcb/xinput.h>

#include <cstdlib>

std::optional<quint8> x11InputTwoOpcode(xcb_connection_t *connection, QString *error) {
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) {
        *error = QStringLiteral("the X server has no XInput extension");
        return std::nullopt;
    }
    xcb_input_xi_query_version_reply_t *version =
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr);
    const bool xi2 = version && version->major_version >= 2;
    std::free(version);
    if (!xi2) {
        *error = QStringLiteral("the X server has no XInput 2");
        return std::nullopt;
    }
    return extension->major_opcode;
}

X11RawButtonPressMask x11RawButtonPressMask(bool raw) {
    X11RawButtonPressMask mask{};
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = raw ? XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS : 0;
    return mask;
}
