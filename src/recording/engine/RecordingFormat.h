#pragma once

#include <QSize>

#include <cstdint>

// The shape of a recording file, from the numbers of a request.
namespace RecordingFormat {

// Average H.264 bit rate for an output `width`: 4 Mbit/s below 1920,
// 8 Mbit/s from 1920, 15 Mbit/s from 3840.
int64_t videoBitRate(int width);

// The output size the encoder accepts: each side rounded down to even,
// at least 2. Empty for a size without area.
QSize evenSize(const QSize &size);

// A frame rate the file's 1/fps time base can hold: 1 ... 240.
bool isValidFps(int fps);

}  // namespace RecordingFormat
