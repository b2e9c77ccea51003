#pragma once

#include <string>
#include <string_view>

// The bytes a launch and the running instance exchange over the local
// socket, in the C++ standard library alone: the `quibra` front speaks them
// without loading Qt, and the instance's side (InstanceSocketProtocol) writes
// its requests with the same encoder. One request per connection, as one line
// of JSON ({"kind":"action","value":"full-snip"}); the instance answers "ok"
// or "error", each on a line of its own.
namespace InstanceWire {

// The socket's file name inside the user's private runtime folder.
inline constexpr const char *kFileName = "instance.sock";
// How long either side waits for the other's bytes once it is reading.
inline constexpr int kTimeoutMs = 3000;
// How long a launch waits for the instance's answer: the instance reads
// requests on its main thread, which its start-up or a capture under way may
// hold for seconds, and a launch that gave up too early would report a
// failure for a request the instance then carries out.
inline constexpr int kAnswerTimeoutMs = 10000;

// The request kinds as they are spelled on the wire.
inline constexpr std::string_view kReopen = "reopen";
inline constexpr std::string_view kOpenUrl = "url";
inline constexpr std::string_view kRunAction = "action";

// The answer that means the instance took the request.
inline constexpr std::string_view kAccepted = "ok";

// One request line, newline included. `value` is UTF-8; quotes, backslashes
// and control characters are escaped as JSON requires, everything else is
// written as it is.
std::string encode(std::string_view kind, std::string_view value);

// True when the first line of `answer` (surrounding blanks ignored) is the
// instance's "ok".
bool isAccepted(std::string_view answer);

// The process at the other end of the connected local socket `fd` runs as
// this process's effective user (SO_PEERCRED). False when it cannot be told.
bool peerIsSameUser(int fd);

}  // namespace InstanceWire
