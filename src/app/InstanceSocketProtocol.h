#pragma once

#include "app/InstanceRequest.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a launch and the running instance say to each other over the local
// socket: one request per connection, as one line of JSON
// ({"kind":"action","value":"full-snip"}); the instance answers "ok" or
// "error", each on a line of its own. Needs Qt Core only, so the `quibra`
// front can speak it without loading anything else.
namespace InstanceSocketProtocol {

// The socket's file name inside the user's private runtime folder.
inline constexpr const char *kFileName = "instance.sock";
// How long either side waits for the other.
inline constexpr int kTimeoutMs = 3000;

QByteArray encode(const InstanceRequest &request);
// Refuses anything but a whole request of a known kind whose value is no
// longer than the instance accepts.
std::optional<InstanceRequest> decode(const QByteArray &line);
// The longest request line a side reads.
qint64 maxLineLength();

}  // namespace InstanceSocketProtocol
