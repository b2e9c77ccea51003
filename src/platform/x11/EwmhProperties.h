#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <optional>
#include <utility>
#include <vector>

// Reading the window properties of other programs (EWMH and ICCCM). Their
// values come from outside, so every reader checks type and format and
// treats anything else as absent.
namespace EwmhProperties {

// A title: text up to the first NUL, UTF-8 when the reply's type is
// `utf8Atom`, else Latin-1; a value cut at the read limit loses a broken
// last character. Blank text (spaces and tabs) is no title.
std::optional<QString> title(xcb_get_property_reply_t *reply, xcb_atom_t utf8Atom);
// A single CARDINAL (as _NET_WM_PID holds).
std::optional<qint64> cardinal(xcb_get_property_reply_t *reply);
// A single WINDOW (as _NET_ACTIVE_WINDOW holds); 0 when none.
quint32 window(xcb_get_property_reply_t *reply);
// WM_CLASS: "instance\0class\0", as (instance, class).
std::pair<QString, QString> wmClass(xcb_get_property_reply_t *reply);

}  // namespace EwmhProperties

// The standard _NET_WM_WINDOW_TYPE values, and which of them are pieces of
// the desktop (notices of the notification daemon, panels, menus) rather
// than application windows. The atoms are interned by the caller.
class EwmhWindowTypes {
public:
    struct Type {
        const char *name;
        bool isDesktopSurface = false;
        xcb_atom_t atom = XCB_ATOM_NONE;
    };

    EwmhWindowTypes();

    // The atoms to intern, in place.
    std::vector<Type> &types() { return m_types; }
    // The window's types are listed in order of preference: the first one
    // known counts. Unknown or missing types are no desktop surface.
    bool isDesktopSurface(xcb_get_property_reply_t *reply) const;

private:
    std::vector<Type> m_types;
};
