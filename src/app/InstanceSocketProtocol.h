#pragma once

#include "app/InstanceRequest.h"
#include "app/InstanceWire.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The instance's side of what a launch and the running instance say to each
// other over the local socket (see InstanceWire, which the `quibra` front
// speaks without Qt): requests are written by InstanceWire's encoder and read
// here with Qt's JSON reader.
namespace InstanceSocketProtocol {

inline constexpr const char *kFileName = InstanceWire::kFileName;
inline constexpr int kTimeoutMs = InstanceWire::kTimeoutMs;

QByteArray encode(const InstanceRequest &request);
// Refuses anything but a whole request of a known kind whose value is no
// longer than the instance accepts.
std::optional<InstanceRequest> decode(const QByteArray &line);
// The longest request line a side reads.
qint64 maxLineLength();

}  // namespace InstanceSocketProtocol
