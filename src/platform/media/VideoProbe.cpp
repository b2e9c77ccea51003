#include "platform/media/VideoProbe.h"

#include "platform/media/MediaInput.h"
#include "platform/media/MediaStreams.h"

namespace VideoProbe {

MediaResult<Info> probe(const QString &path, const MediaReadOptions &options) {
    auto input = MediaInput::open(path, options);
    if (!input) return input.error();
    Info info;
    const MediaError error = MediaStreams::describe((*input)->format(), info);
    if (error.code != MediaError::Code::none) return (*input)->errorFor(error.code, error.systemError);
    return info;
}

}  // namespace VideoProbe
