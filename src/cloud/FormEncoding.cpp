/*
 * Builds a form body by percent-encoding each name and value and joining the pairs.
 */
#include "cloud/FormEncoding.h"

namespace FormEncoding {

bool isUnreserved(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
           c == u'_' || c == u'~';
}

QByteArray percentEncode(const QString &value) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    for (const char byte : utf8) {
        // A plain char may be signed, and a negative value would index outside the hex table. For
        // "é" the bytes C3 and A9 give "%C3%A9".
        const auto c = static_cast<unsigned char>(byte);
        if (c < 0x80 && isUnreserved(char16_t(c))) {
            out.append(char(c));
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0F]);
        }
    }
    return out;
}

QByteArray encode(const Fields &fields) {
    QByteArray out;
    for (const auto &[name, value] : fields) {
        // The "=" makes the output non-empty after the first pair, even if its name and value are
        // empty.
        if (!out.isEmpty()) out.append('&');
        out.append(percentEncode(name));
        out.append('=');
        out.append(percentEncode(value));
    }
    return out;
}

}  // namespace FormEncoding
