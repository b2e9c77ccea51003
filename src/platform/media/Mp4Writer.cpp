/*
 * Encodes pictures and sound and muxes them into one MPEG-4 file through a ByteSink. open() sets
 * up the output, then the video and audio encoders, and writes the header; the append calls
 * follow, and finish() drains everything and writes the trailer. Pictures go straight to encode(),
 * while sound is resampled into m_pendingAudio and cut into encoder-sized frames first. Both
 * tracks meet in encode(), which hands packets to the muxer, and from there bytes pass through
 * m_io to the sink. The first error is kept in m_error and stops all later appending.
 */
#include "platform/media/Mp4Writer.h"

#include "platform/media/AudioResampler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <chrono>
#include <cmath>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr int kWriteBufferSize = 256 * 1024;

// FFmpeg calls this with the sink given to avio_alloc_context(). A negative result is remembered
// in m_io->error, which is where cutFragment() and finish() look for it.
int writeToSink(void *opaque, uint8_t *data, int size) {
    return static_cast<ByteSink *>(opaque)->write(data, size);
}

int64_t seekSink(void *opaque, int64_t offset, int whence) {
    // FFmpeg may ask for the size through the seek callback; this answers that it is not
    // supported. The force flag is masked off below so the sink sees a plain whence value.
    if (whence == AVSEEK_SIZE) return AVERROR(ENOSYS);
    return static_cast<ByteSink *>(opaque)->seek(offset, whence & ~AVSEEK_FORCE);
}

}  // namespace

Mp4Writer::Mp4Writer(const Mp4WriterSettings &settings) : m_settings(settings) {}

void Mp4Writer::loadCodecs() {
    avcodec_find_encoder_by_name("libx264");
}

std::unique_ptr<Mp4Writer> Mp4Writer::open(const Mp4WriterSettings &settings, MediaWriteError *error) {
    quietMediaLibraries();
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<Mp4Writer> writer(new Mp4Writer(settings));
    // The order matters: both encoders add their streams to the format context made by
    // openOutput(), and every stream has to exist before the header is written. Video comes first
    // and so becomes stream 0.
    const bool ok = writer->openOutput() && writer->openVideo() && writer->openAudio();
    if (ok) {
        // These flags put an index without samples at the start, begin a fragment at key frames
        // and also let cutFragment() end one on request. Without them the index would exist only
        // after the trailer, and an interrupted file would not play.
        AVDictionary *options = nullptr;
        if (settings.fragmented)
            av_dict_set(&options, "movflags", "frag_keyframe+frag_custom+empty_moov+default_base_moof", 0);
        const int status = avformat_write_header(writer->m_format, &options);
        av_dict_free(&options);
        if (status < 0) {
            writer->fail(MediaWriteError::ffmpeg(status, QStringLiteral("write header")));
        } else {
            writer->m_headerWritten = true;
        }
    }
    if (writer->failed()) {
        if (error) *error = writer->m_error;
        return nullptr;
    }
    return writer;
}

// Also runs for a writer that open() gave up on halfway, so each pointer may still be null. The
// flush needs the sink, which is alive here because members are destroyed after this body.
Mp4Writer::~Mp4Writer() {
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_packet_free(&m_packet);
    if (m_io) {
        avio_flush(m_io);
        // Freed through the context, since FFmpeg may have replaced the buffer it was given.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_format) m_format->pb = nullptr;
    avformat_free_context(m_format);
}

// Keeps the first error, as later ones tend to be its consequences, and returns false so callers
// can return the call itself.
bool Mp4Writer::fail(const MediaWriteError &error) {
    if (!m_error.isError()) m_error = error;
    return false;
}

bool Mp4Writer::openOutput() {
    const QSize size = m_settings.size;
    // 4:2:0 video stores one colour sample for two pixels in each direction, hence the even sizes.
    // The rate must be positive because 1/fps is the time base.
    if (size.isEmpty() || (size.width() & 1) || (size.height() & 1) || m_settings.fps <= 0) {
        return fail(MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("video size")));
    }
    MediaWriteError sinkError;
    m_sink = m_settings.sinkFactory ? m_settings.sinkFactory(m_settings.path, &sinkError)
                                    : FileByteSink::open(m_settings.path, &sinkError);
    // A factory that returns nothing without saying why still yields an error, so failed() is true
    // afterwards.
    if (!m_sink)
        return fail(sinkError.isError() ? sinkError : MediaWriteError::posix(EIO, QStringLiteral("open sink")));
    auto *buffer = static_cast<unsigned char *>(av_malloc(kWriteBufferSize));
    m_io = avio_alloc_context(buffer, kWriteBufferSize, 1, m_sink.get(), nullptr, writeToSink, seekSink);
    int status = avformat_alloc_output_context2(&m_format, nullptr, "mp4", nullptr);
    if (!m_io || status < 0) return fail(MediaWriteError::ffmpeg(status < 0 ? status : AVERROR(ENOMEM), "mp4 muxer"));
    m_format->pb = m_io;
    // Tells FFmpeg that the I/O context belongs to the caller, who has to free it.
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_packet = av_packet_alloc();
    return true;
}

bool Mp4Writer::openVideo() {
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) return fail(MediaWriteError::ffmpeg(AVERROR_ENCODER_NOT_FOUND, QStringLiteral("libx264")));
    m_video = avcodec_alloc_context3(codec);
    m_video->width = m_settings.size.width();
    m_video->height = m_settings.size.height();
    m_video->pix_fmt = AV_PIX_FMT_YUV420P;
    // With this time base a frame's index is its timestamp, which appendVideo() relies on.
    m_video->time_base = AVRational{1, m_settings.fps};
    m_video->framerate = AVRational{m_settings.fps, 1};
    m_video->bit_rate = m_settings.videoBitRate;
    // One key frame a second. In a fragmented file this also bounds a fragment's length, whatever
    // the cut settings say.
    m_video->gop_size = m_settings.fps;
    m_video->max_b_frames = 0;
    m_video->profile = FF_PROFILE_H264_HIGH;
    // These four fields only label the stream; no pixels are converted here, so incoming frames
    // must already be BT.709 in limited range.
    m_video->color_range = AVCOL_RANGE_MPEG;
    m_video->colorspace = AVCOL_SPC_BT709;
    m_video->color_primaries = AVCOL_PRI_BT709;
    m_video->color_trc = AVCOL_TRC_BT709;
    m_video->thread_count = 0;
    // MPEG-4 keeps the codec's setup data in the index instead of in the packets. The flag has to
    // be set before the encoder is opened.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", m_settings.preset.toUtf8().constData(), 0);
    av_dict_set(&options, "profile", "high", 0);
    const int status = avcodec_open2(m_video, codec, &options);
    av_dict_free(&options);
    if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("open video encoder")));
    m_videoStream = avformat_new_stream(m_format, nullptr);
    if (!m_videoStream) return fail(MediaWriteError::ffmpeg(AVERROR(ENOMEM), QStringLiteral("video stream")));
    m_videoStream->time_base = m_video->time_base;
    m_videoStream->avg_frame_rate = m_video->framerate;
    // Must follow avcodec_open2(), which produces the setup data copied here.
    const int copied = avcodec_parameters_from_context(m_videoStream->codecpar, m_video);
    return copied >= 0 || fail(MediaWriteError::ffmpeg(copied, QStringLiteral("video parameters")));
}

bool Mp4Writer::openAudio() {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return fail(MediaWriteError::ffmpeg(AVERROR_ENCODER_NOT_FOUND, QStringLiteral("aac")));
    m_audio = avcodec_alloc_context3(codec);
    m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_audio->sample_rate = m_settings.audioRate;
    av_channel_layout_default(&m_audio->ch_layout, m_settings.audioChannels);
    m_audio->bit_rate = m_settings.audioBitRate;
    // Audio timestamps count output samples, so m_audioPts can be used as it is.
    m_audio->time_base = AVRational{1, m_settings.audioRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER) m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(m_audio, codec, nullptr);
    if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("open audio encoder")));
    m_audioStream = avformat_new_stream(m_format, nullptr);
    if (!m_audioStream) return fail(MediaWriteError::ffmpeg(AVERROR(ENOMEM), QStringLiteral("audio stream")));
    m_audioStream->time_base = m_audio->time_base;
    status = avcodec_parameters_from_context(m_audioStream->codecpar, m_audio);
    if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("audio parameters")));
    MediaWriteError error;
    m_resampler =
        AudioResampler::create(AudioFormat::floatInterleaved(m_settings.inputAudioRate, m_settings.inputAudioChannels),
                               m_settings.audioRate, m_settings.audioChannels, &error);
    return m_resampler || fail(error);
}

// Sends one frame and writes every packet the encoder has ready, which may be none. A null frame
// starts draining, and the loop then runs until the encoder reports its end. EAGAIN only means
// that more input is needed.
bool Mp4Writer::encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame, double &encodeMs) {
    auto started = Clock::now();
    int status = avcodec_send_frame(codec, frame);
    if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("encode")));
    for (;;) {
        status = avcodec_receive_packet(codec, m_packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
        if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("encode")));
        encodeMs += msSince(started);
        // The muxer may replace a stream's time base when the header is written, so the current
        // one is read here. At 30 fps and a stream base of 1/15360, frame 3 becomes 1536.
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        const bool video = stream == m_videoStream;
        const auto muxStarted = Clock::now();
        // This takes over the packet's data and leaves m_packet blank, ready for the next round.
        status = av_interleaved_write_frame(m_format, m_packet);
        m_stats.muxMs += msSince(muxStarted);
        if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("write packet")));
        ++(video ? m_stats.videoPackets : m_stats.audioPackets);
        // Restarted so that time spent in the muxer is not counted as encoding too.
        started = Clock::now();
    }
    encodeMs += msSince(started);
    return true;
}

bool Mp4Writer::appendVideo(EncoderFrame frame, int64_t frameIndex) {
    if (failed() || m_finished) return false;
    // Indexes may jump ahead but not repeat or go back. A violation is kept as the writer's error,
    // so it ends the recording and is not merely a dropped frame.
    if (frame.isNull() || frame.size() != m_settings.size || frameIndex <= m_lastVideoIndex) {
        return fail(MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("video frame order")));
    }
    m_lastVideoIndex = frameIndex;
    frame.get()->pts = frameIndex;
    // Let the encoder choose frame types; only the key-frame interval is fixed.
    frame.get()->pict_type = AV_PICTURE_TYPE_NONE;
    ++m_stats.videoFrames;
    if (!encode(m_video, m_videoStream, frame.get(), m_stats.videoEncodeMs)) return false;
    if (m_settings.fragmented && frameIndex >= m_nextCutIndex) {
        // With the defaults at 30 fps, frames below 60 are early.
        const bool early = frameIndex * 1000 < int64_t(m_settings.shortFragmentsForMs) * m_settings.fps;
        const int ms = early ? m_settings.firstFragmentMs : m_settings.fragmentMs;
        // At 30 fps, 250 ms gives 7 frames and 500 ms gives 15. The minimum of 1 keeps the cut
        // index moving when the rate is so low that the division yields 0. Frame 0 only sets the
        // schedule, as there is nothing worth cutting yet.
        m_nextCutIndex = frameIndex + std::max<int64_t>(1, int64_t(ms) * m_settings.fps / 1000);
        if (frameIndex > 0 && !cutFragment()) return false;
    }
    return true;
}

bool Mp4Writer::cutFragment() {
    const auto started = Clock::now();
    // Packets waiting in the interleaving queue for the other track go out
    // now: sound that arrives later goes into the next fragment, rather than
    // holding the picture back in memory.
    int status = av_interleaved_write_frame(m_format, nullptr);
    // A null packet here asks the muxer to end the current fragment.
    if (status >= 0) status = av_write_frame(m_format, nullptr);
    if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("write fragment")));
    // Pushes the fragment from the I/O buffer to the sink. The call returns nothing, so its
    // failure shows only in m_io->error, checked below.
    avio_flush(m_io);
    m_stats.muxMs += msSince(started);
    if (m_io->error < 0) return fail(MediaWriteError::ffmpeg(m_io->error, QStringLiteral("write fragment")));
    return true;
}

bool Mp4Writer::appendAudio(const float *samples, int frames, int64_t startFrame) {
    if (failed() || m_finished) return false;
    // An empty call leaves the start of the track open; the first call with samples fixes it.
    if (frames <= 0) return true;
    const int channels = m_settings.inputAudioChannels;
    if (m_nextInputFrame < 0) {
        m_nextInputFrame = startFrame;
        m_audioPts = int64_t(std::llround(double(startFrame) * m_settings.audioRate / m_settings.inputAudioRate));
        // The AAC encoder's first packet covers its start-up delay and sits
        // that long before its input. Sound placed earlier than that delay is
        // left out, so no packet has a negative time and neither track has
        // to be shifted or cut by an edit list: both start at zero in every
        // player, in step.
        m_audioSkip = std::max<int64_t>(0, m_audio->initial_padding - m_audioPts);
        // With a delay of 1024 samples, sound starting at output position 441 loses its first 583
        // samples and begins at 1024, so the encoder's first packet lands at 0.
        m_audioPts += m_audioSkip;
    }
    if (startFrame > m_nextInputFrame) {
        // A hole in the input: silence keeps the track on the timeline.
        const std::vector<float> silence(size_t(startFrame - m_nextInputFrame) * channels, 0.0f);
        const auto *plane = reinterpret_cast<const uint8_t *>(silence.data());
        // Silence takes the same way through the resampler as sound, so its internal state stays
        // continuous across the hole.
        if (m_resampler->convert(&plane, int(startFrame - m_nextInputFrame), m_pendingAudio) < 0) {
            return fail(MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("audio conversion")));
        }
        m_nextInputFrame = startFrame;
    }
    // Input frames already covered by earlier calls. If 1000 is expected and 300 frames start at
    // 900, 100 are skipped, 200 converted, and 1200 is expected next. A block that lies wholly in
    // the past converts nothing.
    const int64_t skip = std::min<int64_t>(m_nextInputFrame - startFrame, frames);
    if (skip < frames) {
        const auto *plane = reinterpret_cast<const uint8_t *>(samples + skip * channels);
        if (m_resampler->convert(&plane, int(frames - skip), m_pendingAudio) < 0) {
            return fail(MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("audio conversion")));
        }
        m_nextInputFrame += frames - skip;
    }
    return encodeAudioFrames(false);
}

bool Mp4Writer::encodeAudioFrames(bool final) {
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    const int channels = m_settings.audioChannels;
    // The resampler may have delivered less than is to be left out, so the rest carries over: 441
    // pending samples against 1024 leave 583 for later calls.
    if (m_audioSkip > 0) {
        const auto skipped = int64_t(std::min<size_t>(size_t(m_audioSkip), m_pendingAudio.size() / channels));
        m_pendingAudio.erase(m_pendingAudio.begin(), m_pendingAudio.begin() + ptrdiff_t(skipped * channels));
        m_audioSkip -= skipped;
    }
    size_t offset = 0;
    // Whole frames only, until the end: 2500 mono samples at a frame size of 1024 make two frames
    // and leave 452, which become a short last frame when `final` is set.
    while (m_pendingAudio.size() - offset >= size_t(frameSize) * channels ||
           (final && m_pendingAudio.size() > offset)) {
        const int samples = int(std::min<size_t>(frameSize, (m_pendingAudio.size() - offset) / channels));
        AVFrame *frame = av_frame_alloc();
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = m_settings.audioRate;
        av_channel_layout_copy(&frame->ch_layout, &m_audio->ch_layout);
        frame->nb_samples = samples;
        frame->pts = m_audioPts;
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return fail(MediaWriteError::ffmpeg(AVERROR(ENOMEM), QStringLiteral("audio frame")));
        }
        // De-interleave into the encoder's planes.
        for (int c = 0; c < channels; ++c) {
            auto *plane = reinterpret_cast<float *>(frame->data[c]);
            for (int i = 0; i < samples; ++i) plane[i] = m_pendingAudio[offset + size_t(i) * channels + c];
        }
        offset += size_t(samples) * channels;
        m_audioPts += samples;
        const bool ok = encode(m_audio, m_audioStream, frame, m_stats.audioEncodeMs);
        av_frame_free(&frame);
        if (!ok) return false;
    }
    // Removed in one go after the loop, which spares moving the remainder once per frame.
    m_pendingAudio.erase(m_pendingAudio.begin(), m_pendingAudio.begin() + ptrdiff_t(offset));
    return true;
}

bool Mp4Writer::finish() {
    if (failed() || m_finished) return false;
    // Set before the work, so a second call or a late append is refused even if a step below
    // fails.
    m_finished = true;
    // Without any sound the resampler has nothing to give, and the audio encoder is only drained.
    if (m_nextInputFrame >= 0) {
        m_resampler->flush(m_pendingAudio);
        if (!encodeAudioFrames(true)) return false;
    }
    if (!encode(m_video, m_videoStream, nullptr, m_stats.videoEncodeMs)) return false;
    if (!encode(m_audio, m_audioStream, nullptr, m_stats.audioEncodeMs)) return false;
    // Both encoders are empty by now; a packet arriving after the trailer could not be stored.
    int status = av_write_trailer(m_format);
    if (status < 0) return fail(MediaWriteError::ffmpeg(status, QStringLiteral("write trailer")));
    avio_flush(m_io);
    if (m_io->error < 0) return fail(MediaWriteError::ffmpeg(m_io->error, QStringLiteral("write trailer")));
    // Comes last, once the flush has handed the sink the final bytes.
    if (!m_sink->sync()) return fail(MediaWriteError::posix(errno, QStringLiteral("sync media file")));
    return true;
}
