#include "app/LaunchArguments.h"

#include "app/InstanceWire.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace LaunchArguments {

namespace {

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isUnreserved(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters a path, query or fragment carries without escaping.
bool isPathCharacter(char c) {
    return isUnreserved(c) || std::strchr("!$&'()*+,;=:@/?", c) != nullptr;
}

// A host name of letters, digits and inner hyphens in dot-separated labels,
// none empty, no userinfo, port or address literal: nothing the URL parser
// could read another way or refuse by the host name rules.
bool isPlainHost(std::string_view host) {
    if (host.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t dot = host.find('.', start);
        const std::string_view label = host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        if (label.find("--") != std::string_view::npos) return false;
        const bool plain = std::all_of(label.begin(), label.end(),
                                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
        if (!plain) return false;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // All digits and dots would read as an IPv4 address.
    return std::any_of(host.begin(), host.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

// Path, query and fragment: escapes well formed, one '#' at most.
bool isPlainRest(std::string_view rest) {
    bool inFragment = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (c == '%') {
            if (i + 2 >= rest.size() || !isHexDigit(rest[i + 1]) || !isHexDigit(rest[i + 2])) return false;
            i += 2;
        } else if (c == '#') {
            if (inFragment) return false;
            inFragment = true;
        } else if (!isPathCharacter(c)) {
            return false;
        }
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool isAction(std::string_view name) {
    return std::find(kActions.begin(), kActions.end(), name) != kActions.end();
}

}  // namespace

bool isPlainLink(std::string_view text) {
    if (text.size() > kMaxValueLength || !startsWithNoCase(text, "quibra:")) return false;
    std::string_view rest = text.substr(7);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t end = std::min(rest.find_first_of("/?#"), rest.size());
        if (!isPlainHost(rest.substr(0, end))) return false;
        rest.remove_prefix(end);
    } else if (!rest.empty() && rest.front() != '/' && rest.find(':') < rest.find_first_of("/?#")) {
        // "quibra:a:b": a first path segment with a colon is left to the
        // full parser.
        return false;
    }
    return isPlainRest(rest);
}

Decision read(int argc, const char *const argv[]) {
    // --help and --version win wherever they stand.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return {Decision::Kind::help, {}, {}};
        if (arg == "--version" || arg == "-v") return {Decision::Kind::version, {}, {}};
    }
    // Nothing but the program's name: the running instance comes to the front.
    Decision decision{Decision::Kind::forward, InstanceWire::kReopen, {}};
    const Decision undecided;
    bool haveRequest = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (haveRequest) return undecided;
        if (arg == "--action" || arg.substr(0, 9) == "--action=") {
            std::string_view name;
            if (arg.size() > 8) {
                name = arg.substr(9);
            } else if (i + 1 < argc) {
                name = argv[++i];
            } else {
                return undecided;
            }
            if (!isAction(name)) return undecided;
            decision.requestKind = InstanceWire::kRunAction;
            decision.value = std::string(name);
        } else {
            if (!arg.empty() && arg.front() == '-') return undecided;
            if (!isPlainLink(arg)) return undecided;
            decision.requestKind = InstanceWire::kOpenUrl;
            decision.value = std::string(arg);
        }
        haveRequest = true;
    }
    return decision;
}

std::string helpText() {
    std::string actions;
    for (const std::string_view name : kActions) {
        if (!actions.empty()) actions += ", ";
        actions += name;
    }
    return "Usage: quibra [--action NAME | quibra://LINK]\n"
           "\n"
           "Quibra lives in the system tray. Starting it again while it runs\n"
           "hands the request to the running instance and exits.\n"
           "\n"
           "  --action NAME   run a command in the running instance: " +
           actions +
           "\n"
           "  quibra://LINK   open a Quibra link (used by the sign-in page)\n"
           "  -h, --help      show this help\n"
           "  -v, --version   show the version\n";
}

}  // namespace LaunchArguments
