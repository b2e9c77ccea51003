#pragma once

#include "platform/media/VideoProbe.h"

struct AVFormatContext;
struct AVStream;

// Reading stream facts from an opened container; shared by the probe and
// the frame grabber.
namespace MediaStreams {

// Index of the first video track that is not a cover picture, -1 when none.
int firstVideoStream(const AVFormatContext *format);

// Fills duration, tracks, sizes, orientation and frame rate. Runs FFmpeg's
// stream analysis only when the header leaves the frame size open.
MediaError describe(AVFormatContext *format, VideoProbe::Info &info);

}  // namespace MediaStreams
