/*
 * Fills a VideoProbe::Info from what the demuxer knows of an opened file: tracks, duration, sizes,
 * orientation and frame rates. describe() reads further packets only if the first real video
 * stream lacks a size. Durations and rates that are absent or unusable become nullopt, which lets
 * the next source be tried.
 */
#include "platform/media/MediaStreams.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>

namespace MediaStreams {

namespace {

std::optional<double> seconds(int64_t value, AVRational timeBase) {
    // 2500000 in units of 1/1000000 gives 2.5 seconds; zero and negative values count as unknown.
    if (value == AV_NOPTS_VALUE || value <= 0 || timeBase.num <= 0 || timeBase.den <= 0) return std::nullopt;
    const double s = static_cast<double>(value) * av_q2d(timeBase);
    if (!std::isfinite(s)) return std::nullopt;
    return s;
}

std::optional<double> rate(AVRational r) {
    if (r.num <= 0 || r.den <= 0) return std::nullopt;
    const double value = av_q2d(r);
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

int firstVideoStream(const AVFormatContext *format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream *stream = format->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        // Cover art is stored as a video stream too; accepting it would make a music file look
        // like a video.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        return static_cast<int>(i);
    }
    return -1;
}

MediaError describe(AVFormatContext *format, VideoProbe::Info &info) {
    int video = firstVideoStream(format);
    if (video >= 0 && (format->streams[video]->codecpar->width <= 0 || format->streams[video]->codecpar->height <= 0)) {
        // Containers without sizes in their header: look at the first packets.
        const int analysed = avformat_find_stream_info(format, nullptr);
        if (analysed < 0) return {MediaError::Code::notMedia, analysed};
        // Probing can add streams or change their details, so the index is looked up again.
        video = firstVideoStream(format);
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) info.hasAudio = true;
    }
    info.durationSeconds = seconds(format->duration, AVRational{1, AV_TIME_BASE});
    // No video is not an error here: the duration falls back to the first stream with a usable
    // one.
    if (video < 0) {
        if (!info.durationSeconds) {
            for (unsigned i = 0; i < format->nb_streams && !info.durationSeconds; ++i) {
                info.durationSeconds = seconds(format->streams[i]->duration, format->streams[i]->time_base);
            }
        }
        return {};
    }
    const AVStream *stream = format->streams[video];
    info.hasVideo = true;
    if (!info.durationSeconds) info.durationSeconds = seconds(stream->duration, stream->time_base);
    info.storedSize = QSize(stream->codecpar->width, stream->codecpar->height);
    size_t matrixSize = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    // The matrix is nine 32-bit values, 36 bytes; a shorter block would be read past its end.
    if (matrix && matrixSize >= 9 * sizeof(int32_t)) {
        info.orientation = VideoOrientation::fromDisplayMatrix(reinterpret_cast<const int32_t *>(matrix));
    }
    info.displaySize = info.orientation.displaySize(info.storedSize);
    info.frameRate = rate(stream->avg_frame_rate);
    // The average rate is preferred, for example 30000/1001 for about 29.97; the base rate stands
    // in when it is unset.
    if (!info.frameRate) info.frameRate = rate(stream->r_frame_rate);
    info.baseFrameRate = rate(stream->r_frame_rate);
    return {};
}

}  // namespace MediaStreams
