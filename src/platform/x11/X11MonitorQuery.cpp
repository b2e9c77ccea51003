#include "platform/x11/X11MonitorQuery.h"

#include "platform/MonitorLayout.h"

#include <xcb/randr.h>

#include <cstdlib>
#include <vector>

namespace X11MonitorQuery {

namespace {

MonitorList randrMonitors(const X11Display &display) {
    xcb_connection_t *c = display.connection();
    xcb_randr_get_monitors_reply_t *reply =
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, display.root(), 1), nullptr);
    if (!reply) return {};
    MonitorList monitors;
    std::vector<xcb_get_atom_name_cookie_t> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t *info = it.data;
        monitors.append({QString(), QRect(info->x, info->y, info->width, info->height), info->primary != 0});
        names.push_back(xcb_get_atom_name(c, info->name));
    }
    std::free(reply);
    // Names are asked for together and read in one round trip.
    for (size_t i = 0; i < names.size(); ++i) {
        xcb_get_atom_name_reply_t *name = xcb_get_atom_name_reply(c, names[i], nullptr);
        if (name) {
            monitors[qsizetype(i)].name =
                QString::fromUtf8(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
            std::free(name);
        }
    }
    return monitors;
}

}  // namespace

MonitorList monitors(const X11Display &display) {
    if (!display.error().ok()) return {};
    MonitorList found = display.hasRandr15() ? randrMonitors(display) : MonitorList{};
    found = MonitorLayout::normalized(found);
    if (found.isEmpty()) found.append({QStringLiteral("screen"), display.rootRect(), true});
    return found;
}

}  // namespace X11MonitorQuery
