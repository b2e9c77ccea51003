/*
 * Builds the request line, judges the reply and checks who is at the other end of the socket,
 * without Qt. The encoder writes a fixed object of two strings, so escaping those strings is all
 * the JSON handling it needs.
 */
#include "app/InstanceWire.h"

#include <sys/socket.h>
#include <unistd.h>

namespace InstanceWire {

namespace {

void appendJsonString(std::string &out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the test for
        // control characters below; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string encode(std::string_view kind, std::string_view value) {
    std::string line = "{\"kind\":";
    appendJsonString(line, kind);
    line += ",\"value\":";
    appendJsonString(line, value);
    line += "}\n";
    return line;
}

bool isAccepted(std::string_view answer) {
    // Without a newline the whole answer is taken. "ok\r\n" is cut to "ok\r" and trimmed to "ok",
    // while "okay" does not match.
    std::string_view first = answer.substr(0, answer.find('\n'));
    while (!first.empty() && isBlank(first.front())) first.remove_prefix(1);
    while (!first.empty() && isBlank(first.back())) first.remove_suffix(1);
    return first == kAccepted;
}

bool peerIsSameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // A failed call or a result of another size counts as a different user, so the zeroed
    // structure, whose uid 0 is root's, is never compared.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == ::geteuid();
}

}  // namespace InstanceWire
