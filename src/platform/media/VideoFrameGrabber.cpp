/*
 * Turns a moment of a video file into an upright RGB image with FFmpeg's demuxer, decoder and
 * scaler. Opening checks the file, picks a video stream and readies the codec; a request then
 * restarts the time budget, seeks backward, decodes forward until a frame settles the answer, and
 * converts that frame. The steps work on one State, whose packet, frames and scaler are reused
 * between requests, so calls on an instance must not overlap. The seek has to come before
 * decoding, since it also clears what the previous request left in the codec.
 */
#include "platform/media/VideoFrameGrabber.h"

#include "platform/media/MediaInput.h"
#include "platform/media/MediaStreams.h"
#include "platform/media/FFmpegPointers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace {

// Checked on the stored size when opening and again on a frame before conversion, because the size
// can change within a stream.
constexpr int kMaxSide = 16384;
// Packets the decoder may refuse in a row before the track counts as
// undecodable (a damaged stretch is skipped, a hopeless file is not).
constexpr int kMaxRefusedPackets = 64;
// Frame times are compared with this slack so a frame stamped 1.5 s in a
// time base that cannot say 1.5 exactly still counts as 1.5 s.
constexpr double kTimeSlack = 1e-4;

// Full-range ("J") formats are the plain ones with full range set; naming
// them directly keeps the scaler from warning on every frame.
AVPixelFormat plainFormat(AVPixelFormat format, bool &fullRange) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            fullRange = true;
            return AV_PIX_FMT_YUV420P;
        case AV_PIX_FMT_YUVJ422P:
            fullRange = true;
            return AV_PIX_FMT_YUV422P;
        case AV_PIX_FMT_YUVJ444P:
            fullRange = true;
            return AV_PIX_FMT_YUV444P;
        case AV_PIX_FMT_YUVJ440P:
            fullRange = true;
            return AV_PIX_FMT_YUV440P;
        // fullRange stays as the caller set it from the frame's own colour range.
        default:
            return format;
    }
}

// Picks the YUV matrix for the scaler. A wrong one still gives a picture, but with shifted
// colours.
int swsColorspace(AVColorSpace space) {
    switch (space) {
        case AVCOL_SPC_BT709:
            return SWS_CS_ITU709;
        case AVCOL_SPC_FCC:
            return SWS_CS_FCC;
        case AVCOL_SPC_SMPTE240M:
            return SWS_CS_SMPTE240M;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            return SWS_CS_BT2020;
        default:
            return SWS_CS_DEFAULT;  // BT.601, what players assume for unmarked video
    }
}

// The smaller of the two ratios makes both sides fit: 1920x1080 in a 320x320 box scales by 1/6 to
// 320x180. A side that would round to zero is kept at 1, as with 4000x2 in 100x100, which becomes
// 100x1.
QSize fitted(const QSize &size, const QSize &box) {
    if (box.isEmpty() || (size.width() <= box.width() && size.height() <= box.height())) return size;
    const double scale =
        std::min(static_cast<double>(box.width()) / size.width(), static_cast<double>(box.height()) / size.height());
    return QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(size.height() * scale))));
}

}  // namespace

struct VideoFrameGrabber::State {
    std::unique_ptr<MediaInput> input;
    VideoProbe::Info info;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    // In timeBase units. It is subtracted from frame times and added to seek targets, so callers
    // count from zero even when the stream's timestamps do not.
    int64_t startTimestamp = 0;
    std::unique_ptr<AVCodecContext, CodecDeleter> codec;
    // These allocations can give null; open() checks the packet and both frames before the state
    // is used.
    std::unique_ptr<AVPacket, PacketDeleter> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameDeleter> frame{av_frame_alloc()};
    // The latest frame before the wanted window, kept while the next is decoded, because it is the
    // answer if that one lies too late.
    std::unique_ptr<AVFrame, FrameDeleter> previous{av_frame_alloc()};
    std::unique_ptr<SwsContext, ScalerDeleter> scaler;

    // With a time base of 1/90000 and a start of 3000, timestamp 138000 gives 135000 / 90000 = 1.5
    // s. A frame without a timestamp gives NaN, which callers must test for, as comparisons with
    // it are false.
    double secondsOf(const AVFrame *f) const {
        const int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        if (ts == AV_NOPTS_VALUE) return std::nan("");
        return static_cast<double>(ts - startTimestamp) * av_q2d(timeBase);
    }

    void seekTo(double seconds);
    MediaResult<Frame> decodeTo(double seconds, const Request &request);
    MediaResult<Frame> convert(const AVFrame *source, const Request &request);
};

MediaResult<VideoFrameGrabber> VideoFrameGrabber::open(const QString &path, const MediaReadOptions &options) {
    auto opened = MediaInput::open(path, options);
    if (!opened) return opened.error();
    auto state = std::make_unique<State>();
    state->input = opened.take();
    AVFormatContext *format = state->input->format();
    const MediaError described = MediaStreams::describe(format, state->info);
    if (described.code != MediaError::Code::none) {
        return state->input->errorFor(described.code, described.systemError);
    }
    if (!state->info.hasVideo) return MediaError{MediaError::Code::noVideo, 0};
    const QSize stored = state->info.storedSize;
    if (stored.width() > kMaxSide || stored.height() > kMaxSide) return MediaError{MediaError::Code::tooLarge, 0};

    state->streamIndex = MediaStreams::firstVideoStream(format);
    const AVStream *stream = format->streams[state->streamIndex];
    state->timeBase = stream->time_base;
    state->startTimestamp = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // Packets of other tracks are never read into memory.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        format->streams[i]->discard = static_cast<int>(i) == state->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder || !state->packet || !state->frame || !state->previous) {
        return MediaError{MediaError::Code::decodeFailed, 0};
    }
    state->codec.reset(avcodec_alloc_context3(decoder));
    if (!state->codec) return MediaError{MediaError::Code::decodeFailed, AVERROR(ENOMEM)};
    int result = avcodec_parameters_to_context(state->codec.get(), stream->codecpar);
    if (result < 0) return MediaError{MediaError::Code::decodeFailed, result};
    // The codec parameters do not carry the unit of the packet timestamps, so the decoder is told
    // here.
    state->codec->pkt_timebase = stream->time_base;
    // Zero leaves the number of threads to FFmpeg; a negative option counts as zero.
    state->codec->thread_count = std::max(0, options.decoderThreads);
    result = avcodec_open2(state->codec.get(), decoder, nullptr);
    if (result < 0) return state->input->errorFor(MediaError::Code::decodeFailed, result);
    return VideoFrameGrabber(std::move(state));
}

// Moving a grabber hands over this pointer, so the moved-from object has no state and may only be
// assigned to or destroyed.
VideoFrameGrabber::VideoFrameGrabber(std::unique_ptr<State> state) : d(std::move(state)) {}
VideoFrameGrabber::VideoFrameGrabber(VideoFrameGrabber &&) noexcept = default;
VideoFrameGrabber &VideoFrameGrabber::operator=(VideoFrameGrabber &&) noexcept = default;
VideoFrameGrabber::~VideoFrameGrabber() = default;

const VideoProbe::Info &VideoFrameGrabber::info() const {
    return d->info;
}

MediaResult<VideoFrameGrabber::Frame> VideoFrameGrabber::frameAt(double seconds, const Request &request) {
    d->input->restartDeadline();
    // NaN, negative times and minus infinity become 0. Plus infinity becomes a large finite time,
    // which the arithmetic below can handle.
    if (!std::isfinite(seconds) || seconds < 0) seconds = std::isinf(seconds) && seconds > 0 ? 1e9 : 0;
    d->seekTo(seconds);
    return d->decodeTo(seconds, request);
}

void VideoFrameGrabber::State::seekTo(double seconds) {
    AVFormatContext *format = input->format();
    // Two seconds at 1/90000 are 180000 ticks. The clamp comes before the cast because converting
    // a double beyond the integer's range is undefined, and a quarter of the range leaves room to
    // add the start.
    const double ticks = seconds / av_q2d(timeBase);
    const int64_t target =
        startTimestamp + static_cast<int64_t>(std::clamp(ticks, 0.0, static_cast<double>(INT64_MAX / 4)));
    // The key frame at or before the target; failing that the start. A file
    // that cannot seek at all is decoded from where it stands.
    if (av_seek_frame(format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(format, streamIndex, startTimestamp, AVSEEK_FLAG_BACKWARD);
    }
    // The codec may still hold frames from the old position, or be draining after an end of file.
    // Without the flush it would return those frames or refuse new packets.
    avcodec_flush_buffers(codec.get());
    av_frame_unref(previous.get());
}

MediaResult<VideoFrameGrabber::Frame> VideoFrameGrabber::State::decodeTo(double seconds, const Request &request) {
    // For 10 s with tolerances of 0.5 before and 0 after, the window is 9.4999 to 10.0001, and a
    // frame at 9.6 ends the search. Negative tolerances count as zero.
    const double lower = seconds - std::max(0.0, request.toleranceBefore) - kTimeSlack;
    const double upper = seconds + std::max(0.0, request.toleranceAfter) + kTimeSlack;
    bool havePrevious = false;
    bool draining = false;
    int refused = 0;
    int lastError = 0;
    for (;;) {
        // Asked on each round, so a long decode from a distant key frame can be stopped between
        // frames.
        if (input->interrupted()) return input->errorFor(MediaError::Code::decodeFailed, 0);
        int result = avcodec_receive_frame(codec.get(), frame.get());
        if (result == 0) {
            const double time = secondsOf(frame.get());
            // Frames come in display order: the first one at or past the
            // lower bound is the answer when it is not past the upper one;
            // otherwise the one before it is what shows at that moment.
            if (std::isnan(time) || time >= lower) {
                // At 25 frames a second with no tolerance, asking for 1.01 s passes 1.00, then
                // meets 1.04, which is too late, so 1.00 is returned. Without an earlier frame the
                // late one has to do. A frame without a time cannot be compared and is taken at
                // once.
                if (std::isnan(time) || time <= upper || !havePrevious) return convert(frame.get(), request);
                return convert(previous.get(), request);
            }
            // av_frame_move_ref() overwrites its destination without releasing it, so the old
            // buffers must go first or they leak.
            av_frame_unref(previous.get());
            av_frame_move_ref(previous.get(), frame.get());
            havePrevious = true;
            continue;
        }
        if (result == AVERROR_EOF) {
            // Past the last frame: the last one is what shows.
            if (havePrevious) return convert(previous.get(), request);
            // No frame came out at all; lastError is the latest refusal of a packet, or 0 if there
            // was none.
            return input->errorFor(MediaError::Code::decodeFailed, lastError);
        }
        if (result != AVERROR(EAGAIN)) return input->errorFor(MediaError::Code::decodeFailed, result);
        // After the drain has begun no more input can follow, so a decoder still asking for some
        // would keep this loop running for ever.
        if (draining) return input->errorFor(MediaError::Code::decodeFailed, lastError);

        result = av_read_frame(input->format(), packet.get());
        if (result < 0) {
            // An interrupted read is reported as such; other read errors end the input, so frames
            // already decoded can still answer.
            if (input->interrupted()) return input->errorFor(MediaError::Code::decodeFailed, result);
            avcodec_send_packet(codec.get(), nullptr);  // end of file (or unreadable rest): drain
            draining = true;
            continue;
        }
        // The discard flags set in open() are a request to the demuxer; this keeps a packet of
        // another track from the decoder if one arrives anyway.
        if (packet->stream_index != streamIndex) {
            av_packet_unref(packet.get());
            continue;
        }
        result = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        if (result < 0 && result != AVERROR(EAGAIN)) {
            lastError = result;
            // An accepted packet resets the count, so it takes 65 refusals in a row to give up.
            if (++refused > kMaxRefusedPackets) return input->errorFor(MediaError::Code::decodeFailed, result);
        } else {
            refused = 0;
        }
    }
}

MediaResult<VideoFrameGrabber::Frame> VideoFrameGrabber::State::convert(const AVFrame *source, const Request &request) {
    const int width = source->width;
    const int height = source->height;
    if (width <= 0 || height <= 0) return MediaError{MediaError::Code::decodeFailed, 0};
    if (width > kMaxSide || height > kMaxSide) return MediaError{MediaError::Code::tooLarge, 0};

    const VideoOrientation &orientation = info.orientation;
    // The box applies to the turned picture, but scaling happens before turning. A 1920x1080 frame
    // with a quarter turn is shown as 1080x1920, fits a 480x480 box as 270x480, and is therefore
    // scaled to 480x270.
    const QSize shown = fitted(orientation.displaySize(QSize(width, height)), request.maxSize);
    const QSize scaled = orientation.swapsAxes() ? shown.transposed() : shown;

    bool fullRange = source->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = plainFormat(static_cast<AVPixelFormat>(source->format), fullRange);
    const bool shrinking = scaled.width() < width || scaled.height() < height;
    // sws_getCachedContext() returns the old context if the settings match and otherwise frees it,
    // so the pointer must give it up first or it would be freed twice.
    scaler.reset(sws_getCachedContext(scaler.release(), width, height, format, scaled.width(), scaled.height(),
                                      AV_PIX_FMT_RGB32, shrinking ? SWS_AREA : SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler) return MediaError{MediaError::Code::decodeFailed, 0};
    // Set on each call, because a reused context is matched by size, format and flags, not by
    // colour settings. The output is full range, as RGB images expect; 1 << 16 is 1.0 in fixed
    // point and leaves contrast and saturation unchanged.
    const int *coefficients = sws_getCoefficients(swsColorspace(source->colorspace));
    sws_setColorspaceDetails(scaler.get(), coefficients, fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);

    // Rows aligned for the scaler's vector code; the image frees the buffer.
    const int stride = FFALIGN(scaled.width() * 4, 64);
    // A row of 270 pixels takes 1080 bytes and is padded to 1088, so the scaler and the image must
    // both be given the stride.
    auto *pixels = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(stride) * scaled.height()));
    if (!pixels) return MediaError{MediaError::Code::tooLarge, AVERROR(ENOMEM)};
    // The image owns the buffer from here, which also covers the error return below.
    QImage image(pixels, scaled.width(), scaled.height(), stride, QImage::Format_RGB32, av_free, pixels);
    uint8_t *planes[4] = {pixels, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(scaler.get(), source->data, source->linesize, 0, height, planes, strides) <= 0) {
        return MediaError{MediaError::Code::decodeFailed, 0};
    }
    // Fast transformation picks pixels without blending, so a quarter turn stays sharp.
    if (!orientation.isIdentity()) image = image.transformed(orientation.transform(), Qt::FastTransformation);
    // The time is NaN when the frame carries no timestamp.
    return Frame{std::move(image), secondsOf(source)};
}
