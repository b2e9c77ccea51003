#pragma once

#include <array>
#include <string>
#include <string_view>

// The `quibra` command line as the front reads it, with the C++ standard
// library alone, before Qt is loaded. It decides only what it can decide for
// sure: --help, --version, and the requests a running instance is handed
// (an action, a quibra:// link, or a plain launch that brings the instance
// to the front). Anything else (an unknown option, Qt's own display options,
// a link it cannot vouch for) is left to the full start, whose parser
// (parseCommandLine) explains what is wrong.
namespace LaunchArguments {

// The action names `--action` accepts, in shortcut order.
inline constexpr std::array<std::string_view, 6> kActions = {"full-snip",       "area-snip",      "scroll-snip",
                                                             "start-recording", "stop-recording", "capture-vault"};

// The longest link or action a running instance accepts.
inline constexpr size_t kMaxValueLength = 4096;

struct Decision {
    enum class Kind { help, version, forward, undecided };
    Kind kind = Kind::undecided;
    // For `forward`: the request's wire kind (InstanceWire::kReopen, …) and value.
    std::string_view requestKind;
    std::string value;
};

// `argv[1…argc-1]` as given to the program.
Decision read(int argc, const char *const argv[]);

// True for a quibra: link made only of characters a link may carry as they
// are, so Qt's strict URL parser takes it too. A false answer does not mean
// the link is bad, only that the full parser must look at it.
bool isPlainLink(std::string_view text);

// What --help prints.
std::string helpText();

}  // namespace LaunchArguments
