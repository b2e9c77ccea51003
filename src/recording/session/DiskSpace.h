#pragma once

#include <QString>

#include <optional>

// Free space for takes, and how much of it a take uses.
namespace DiskSpace {

// Never planned into a take; a running take stops once free space falls to it.
constexpr qint64 kReserveBytes = 524'288'000;
// A take is allowed only when more whole seconds than this fit.
constexpr qint64 kMinimumSeconds = 59;
// The width assumed when no display is chosen.
constexpr int kFallbackWidth = 1920;

// Bytes an unprivileged process may still write in the folder's file
// system; none when it cannot be read.
std::optional<qint64> availableBytes(const QString &folder);

// Expected bytes per second of a take of this output width: the encoder's
// video rate plus 128 kbit/s of sound, with 15 % of container overhead.
qint64 bytesPerSecond(int width);

// Whole seconds of a take of `width` that fit beside the reserve.
qint64 secondsThatFit(qint64 freeBytes, int width);

// "412 MB", as the user's locale writes file sizes.
QString formatted(qint64 bytes);

}  // namespace DiskSpace
