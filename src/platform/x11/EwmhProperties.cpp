/*
 * Turns raw property replies into Qt values, and gives an empty result or 0 for a reply that is
 * null or has the wrong format. The readers keep no state and leave freeing the reply to the
 * caller. EwmhWindowTypes compares against atoms that its caller must fill in through types()
 * first; until then no type matches and isDesktopSurface() returns false.
 */
#include "platform/x11/EwmhProperties.h"

#include <QByteArray>
#include <QList>

namespace {

QString blankIsNone(const QString &text) {
    for (const QChar c : text) {
        // One other character is enough to return the text untrimmed: " a " stays as it is, while
        // a space and a tab become empty.
        if (c != u' ' && c != u'\t') return text;
    }
    return {};
}

}  // namespace

namespace EwmhProperties {

std::optional<QString> title(xcb_get_property_reply_t *reply, xcb_atom_t utf8Atom) {
    if (!reply || reply->format != 8) return std::nullopt;
    const int length = xcb_get_property_value_length(reply);
    if (length <= 0) return std::nullopt;
    QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply)), length);
    // The bytes "a\0b" give "a".
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0) bytes.truncate(nul);
    QString text = reply->type == utf8Atom ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
    // A value cut at the read limit may end inside a UTF-8 sequence.
    if (reply->bytes_after > 0) {
        while (text.endsWith(QChar::ReplacementCharacter)) text.chop(1);
    }
    text = blankIsNone(text);
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<qint64> cardinal(xcb_get_property_reply_t *reply) {
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return std::nullopt;
    // The length is counted in bytes, so 4 covers one value. Read as unsigned and then widened, a
    // value above 2147483647 stays positive.
    return *static_cast<const quint32 *>(xcb_get_property_value(reply));
}

quint32 window(xcb_get_property_reply_t *reply) {
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply));
}

std::pair<QString, QString> wmClass(xcb_get_property_reply_t *reply) {
    if (!reply || reply->format != 8) return {};
    const QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part. value() gives an empty
    // string for a missing part, so text without a NUL has an instance but no class.
    const QList<QByteArray> parts = value.split('\0');
    return {QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1))};
}

}  // namespace EwmhProperties

// The flag is isDesktopSurface; the atoms start as none. MENU counts as an application window,
// unlike POPUP_MENU and DROPDOWN_MENU.
EwmhWindowTypes::EwmhWindowTypes()
    : m_types{
          {"_NET_WM_WINDOW_TYPE_NORMAL", false},       {"_NET_WM_WINDOW_TYPE_DIALOG", false},
          {"_NET_WM_WINDOW_TYPE_UTILITY", false},      {"_NET_WM_WINDOW_TYPE_TOOLBAR", false},
          {"_NET_WM_WINDOW_TYPE_MENU", false},         {"_NET_WM_WINDOW_TYPE_NOTIFICATION", true},
          {"_NET_WM_WINDOW_TYPE_TOOLTIP", true},       {"_NET_WM_WINDOW_TYPE_POPUP_MENU", true},
          {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", true}, {"_NET_WM_WINDOW_TYPE_COMBO", true},
          {"_NET_WM_WINDOW_TYPE_DND", true},           {"_NET_WM_WINDOW_TYPE_DOCK", true},
          {"_NET_WM_WINDOW_TYPE_DESKTOP", true},       {"_NET_WM_WINDOW_TYPE_SPLASH", true},
      } {}

bool EwmhWindowTypes::isDesktopSurface(xcb_get_property_reply_t *reply) const {
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32) return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    for (int i = 0; i < count; ++i) {
        for (const Type &type : m_types) {
            // The first known atom decides, even with false: unknown, DOCK, NORMAL gives true, but
            // NORMAL, DOCK gives false. Types whose atom is none are skipped, or a zero in the
            // list would match them.
            if (type.atom != XCB_ATOM_NONE && type.atom == atoms[i]) return type.isDesktopSurface;
        }
    }
    return false;
}
