/*
 * Cuts a time range out of a media file by decoding it and encoding the result again as H.264 and
 * AAC in an MP4. Packets read from the source pass through a decoder, are trimmed in takeVideo or
 * takeAudio, go to an encoder, and leave through drain to the muxer. The picture leads: until a
 * video frame has fixed m_cutStart, decoded sound waits in a backlog, because both tracks count
 * time from that point. open() must succeed before transcode(), which flushes the encoders before
 * it writes the trailer.
 */
#include "platform/media/TrimCut.h"

#include "platform/media/FFmpegPointers.h"

#include "platform/media/MediaInput.h"
#include "platform/media/MediaStreams.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace ReencodeCut {

namespace {

// Owns one codec context, for decoding or encoding. Freeing a null context does nothing, so a
// source without sound can leave its two audio codecs unset. Pass it by reference: a copy would
// free the same context twice.
struct Codec {
    AVCodecContext *context = nullptr;
    ~Codec() { avcodec_free_context(&context); }
};

// Owns one AVFrame and the buffers it refers to, so early error returns release them. It must not
// be copied, for the same double free.
struct Frame {
    AVFrame *f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};

MediaWriteError ff(int status, const char *what) {
    return MediaWriteError::ffmpeg(status, QString::fromLatin1(what));
}

class Reencoder {
public:
    explicit Reencoder(const TrimCutRequest &request) : m_request(request) {}
    // Runs after failed and cancelled cuts too, so any of these may still be null. The output file
    // is still open here when run() ended early; it is closed before the context that holds its
    // handle is freed.
    ~Reencoder() {
        sws_freeContext(m_scale);
        swr_free(&m_resample);
        if (m_fifo) av_audio_fifo_free(m_fifo);
        for (AVFrame *frame : m_audioBacklog) av_frame_free(&frame);
        if (m_output && m_output->pb) avio_closep(&m_output->pb);
        avformat_free_context(m_output);
    }

    // Opens the source, prepares the output and runs the whole cut. It is meant for one call per
    // object, since the timestamps, backlog and codecs are not reset.
    TrimCutResult run() {
        MediaReadOptions options;
        options.cancel = m_request.cancel;
        options.decoderThreads = 0;
        auto opened = MediaInput::open(m_request.source, options);
        if (!opened) {
            return TrimCutResult::fail({QStringLiteral("media"), int(opened.error().code), opened.error().logText()});
        }
        m_input = opened.take();
        VideoProbe::Info info;
        if (MediaError e = MediaStreams::describe(m_input->format(), info); e.code != MediaError::Code::none) {
            return TrimCutResult::fail({QStringLiteral("media"), int(e.code), e.logText()});
        }
        if (MediaWriteError e = open(); e.isError()) return TrimCutResult::fail(e);
        if (MediaWriteError e = transcode(); e.isError()) {
            // A cancel can show up as the loop's own exit code or as some other failure on the
            // way, so the flag decides the outcome, not the error value.
            if (cancelled()) return {TrimCutResult::Status::cancelled, {}};
            return TrimCutResult::fail(e);
        }
        return {};
    }

private:
    bool cancelled() const { return m_request.cancel && m_request.cancel->load(); }

    MediaWriteError openDecoder(AVStream *stream, Codec &codec) {
        const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) return ff(AVERROR_DECODER_NOT_FOUND, "decoder");
        codec.context = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec.context, stream->codecpar);
        // Tells the decoder in which unit packet timestamps are counted.
        codec.context->pkt_timebase = stream->time_base;
        // Zero lets FFmpeg choose the number of threads.
        codec.context->thread_count = 0;
        const int status = avcodec_open2(codec.context, decoder, nullptr);
        return status < 0 ? ff(status, "open decoder") : MediaWriteError{};
    }

    // Sets up decoders, encoders, streams, file and header, then seeks. The order matters: encoder
    // settings come from the opened decoders, and the streams must exist before the header is
    // written.
    MediaWriteError open() {
        AVFormatContext *format = m_input->format();
        m_videoIndex = MediaStreams::firstVideoStream(format);
        if (m_videoIndex < 0) return {QStringLiteral("media"), int(MediaError::Code::noVideo), "no video"};
        // Passing the video stream as the related one prefers sound from the same program. The
        // result is negative when there is no sound, and the audio steps are then skipped.
        m_audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);
        AVStream *video = format->streams[m_videoIndex];
        if (MediaWriteError e = openDecoder(video, m_videoDecoder); e.isError()) return e;
        if (m_audioIndex >= 0 && openDecoder(format->streams[m_audioIndex], m_audioDecoder).isError()) {
            m_audioIndex = -1;  // a broken sound track: keep the picture
        }

        // The explicit protocol keeps a colon in the path from being read as a protocol name.
        const QByteArray url = "file:" + QFile::encodeName(m_request.output);
        int status = avformat_alloc_output_context2(&m_output, nullptr, "mp4", url.constData());
        if (status < 0) return ff(status, "mp4 muxer");
        m_output->protocol_whitelist = av_strdup("file");

        const AVCodec *h264 = avcodec_find_encoder_by_name("libx264");
        if (!h264) return ff(AVERROR_ENCODER_NOT_FOUND, "libx264");
        m_videoEncoder.context = avcodec_alloc_context3(h264);
        AVCodecContext *v = m_videoEncoder.context;
        // YUV 4:2:0 shares one colour sample between two pixels in each direction, so both sides
        // must be even. A width of 1919 becomes 1918, and encodeVideo then scales the frames to
        // fit.
        v->width = m_videoDecoder.context->width & ~1;
        v->height = m_videoDecoder.context->height & ~1;
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        // Sharing the source's time base means a frame's timestamp needs just m_cutStart
        // subtracted, with no rounding.
        v->time_base = video->time_base;
        v->framerate = video->avg_frame_rate;
        v->max_b_frames = 0;  // decode order is show order: the last packet is the last frame
        v->sample_aspect_ratio = m_videoDecoder.context->sample_aspect_ratio;
        // MP4 keeps the codec's parameter sets in the file header, so the encoder must provide
        // them up front instead of inside the stream.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(v->priv_data, "preset", "veryfast", 0);
        av_opt_set(v->priv_data, "crf", "18", 0);
        if ((status = avcodec_open2(v, h264, nullptr)) < 0) return ff(status, "open libx264");
        m_videoOut = avformat_new_stream(m_output, nullptr);
        // Has to follow avcodec_open2, which is what produces the parameter sets copied here.
        avcodec_parameters_from_context(m_videoOut->codecpar, v);
        m_videoOut->time_base = v->time_base;
        for (int i = 0; i < video->nb_side_data; ++i) {
            const AVPacketSideData &side = video->side_data[i];
            // Frames are encoded in their stored orientation, so the rotation matrix must travel
            // along or a sideways recording would play sideways.
            if (side.type != AV_PKT_DATA_DISPLAYMATRIX) continue;
            if (uint8_t *data = av_stream_new_side_data(m_videoOut, side.type, side.size)) {
                std::memcpy(data, side.data, side.size);
            }
        }

        if (m_audioIndex >= 0) {
            const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
            m_audioEncoder.context = avcodec_alloc_context3(aac);
            AVCodecContext *a = m_audioEncoder.context;
            AVCodecContext *in = m_audioDecoder.context;
            a->sample_rate = in->sample_rate;
            av_channel_layout_copy(&a->ch_layout, &in->ch_layout);
            // Sound with more than two channels is mixed down to stereo by the resampler; mono and
            // stereo keep their layout.
            if (a->ch_layout.nb_channels > 2) av_channel_layout_default(&a->ch_layout, 2);
            a->sample_fmt = AV_SAMPLE_FMT_FLTP;
            a->bit_rate = 160'000;
            a->time_base = {1, a->sample_rate};
            if (m_output->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if ((status = avcodec_open2(a, aac, nullptr)) < 0) return ff(status, "open aac");
            m_audioOut = avformat_new_stream(m_output, nullptr);
            avcodec_parameters_from_context(m_audioOut->codecpar, a);
            m_audioOut->time_base = a->time_base;
            // The sample rate stays the same; what changes is the sample format and, for more than
            // two channels, the layout.
            status = swr_alloc_set_opts2(&m_resample, &a->ch_layout, a->sample_fmt, a->sample_rate, &in->ch_layout,
                                         in->sample_fmt, in->sample_rate, 0, nullptr);
            if (status < 0 || (status = swr_init(m_resample)) < 0) return ff(status, "resampler");
            // Decoded frames and AAC frames differ in length, so samples are collected here. The
            // size is a starting capacity: the queue grows when a write needs more.
            m_fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, a->frame_size * 4);
        }

        if ((status = avio_open(&m_output->pb, url.constData(), AVIO_FLAG_WRITE)) < 0) return ff(status, "create");
        AVDictionary *options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        // The muxer may change the streams' time bases here, which is why packets are rescaled to
        // the stream's value when they are written.
        status = avformat_write_header(m_output, &options);
        av_dict_free(&options);
        if (status < 0) return ff(status, "write header");

        // With a time base of 1/90000, a startMs of 2000 becomes 180000.
        m_start = av_rescale_q(m_request.startMs, kMillisecondBase, video->time_base);
        m_end = av_rescale_q(m_request.endMs, kMillisecondBase, video->time_base);
        // Aims half a second early and then back to a key frame, so that decoding has reached a
        // complete picture by the in-point. Frames before the cut are decoded but not encoded.
        const int64_t from = std::max<int64_t>(0, m_start - av_rescale_q(500, kMillisecondBase, video->time_base));
        status = av_seek_frame(format, m_videoIndex, from, AVSEEK_FLAG_BACKWARD);
        // A source that can't seek is still usable when the cut starts at zero, because reading
        // begins there anyway.
        if (status < 0 && m_request.startMs > 0) return ff(status, "seek");
        return {};
    }

    // Writes the encoder's packets; each video packet waits for the next to
    // learn its duration, the last one ends at the out-point.
    MediaWriteError drain(Codec &codec, AVStream *out, bool video, bool final) {
        OwnedPacket packet;
        for (;;) {
            const int status = avcodec_receive_packet(codec.context, packet.p);
            // EAGAIN means the encoder wants more input, EOF that it is fully flushed. Both end
            // this round normally.
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
            if (status < 0) return ff(status, "encode");
            packet.p->stream_index = out->index;
            if (!video) {
                av_packet_rescale_ts(packet.p, codec.context->time_base, out->time_base);
                if (int s = av_interleaved_write_frame(m_output, packet.p); s < 0) return ff(s, "write");
                continue;
            }
            // With no B-frames, packets arrive in display order, so the gap to the next one is the
            // true duration even at a variable frame rate: a held packet at 0 followed by one at
            // 40 lasts 40.
            if (m_heldVideo.p->data) {
                m_heldVideo.p->duration = packet.p->pts - m_heldVideo.p->pts;
                if (MediaWriteError e = writeVideo(m_heldVideo.p); e.isError()) return e;
            }
            av_packet_move_ref(m_heldVideo.p, packet.p);
        }
        // After the flush no next packet will come. With m_end at 5000, m_cutStart at 1000 and the
        // held packet at 3960, the duration is 4000 - 3960 = 40. The minimum of 1 rules out a zero
        // or negative duration.
        if (video && final && m_heldVideo.p->data) {
            m_heldVideo.p->duration = std::max<int64_t>(1, (m_end - m_cutStart) - m_heldVideo.p->pts);
            return writeVideo(m_heldVideo.p);
        }
        return {};
    }

    // Takes timestamps in the encoder's time base, since drain works out durations in that unit
    // before calling. The muxer takes over the packet's data, which leaves the packet empty.
    MediaWriteError writeVideo(AVPacket *packet) {
        av_packet_rescale_ts(packet, m_videoEncoder.context->time_base, m_videoOut->time_base);
        const int status = av_interleaved_write_frame(m_output, packet);
        return status < 0 ? ff(status, "write") : MediaWriteError{};
    }

    // Encodes one frame whose pts already counts from the cut's start; null flushes the encoder
    // and releases the held last packet. The frame is converted first when its format or size
    // differs from the encoder's.
    MediaWriteError encodeVideo(AVFrame *frame) {
        AVFrame *input = frame;
        Frame converted;
        AVCodecContext *v = m_videoEncoder.context;
        if (frame && (frame->format != AV_PIX_FMT_YUV420P || frame->width != v->width || frame->height != v->height)) {
            // The scaler is reused while the parameters stay the same and replaced when the source
            // changes size or format midway.
            m_scale = sws_getCachedContext(m_scale, frame->width, frame->height, AVPixelFormat(frame->format), v->width,
                                           v->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            converted.f->format = AV_PIX_FMT_YUV420P;
            converted.f->width = v->width;
            converted.f->height = v->height;
            if (!m_scale || av_frame_get_buffer(converted.f, 0) < 0) return ff(AVERROR(ENOMEM), "scale");
            sws_scale(m_scale, frame->data, frame->linesize, 0, frame->height, converted.f->data,
                      converted.f->linesize);
            converted.f->pts = frame->pts;
            input = converted.f;
        }
        // Clears the source's frame type, which the encoder would otherwise take as a request to
        // code the frame that way.
        if (input) input->pict_type = AV_PICTURE_TYPE_NONE;
        const int status = avcodec_send_frame(v, input);
        if (status < 0) return ff(status, "encode video");
        return drain(m_videoEncoder, m_videoOut, true, frame == nullptr);
    }

    // Turns queued samples into encoder frames of frame_size. With a frame size of 1024 and 2500
    // samples queued, two frames go out and 452 samples wait; a final call sends those as one
    // short frame.
    MediaWriteError encodeAudio(bool final) {
        AVCodecContext *a = m_audioEncoder.context;
        while (av_audio_fifo_size(m_fifo) >= a->frame_size || (final && av_audio_fifo_size(m_fifo) > 0)) {
            Frame chunk;
            chunk.f->nb_samples = std::min(a->frame_size, av_audio_fifo_size(m_fifo));
            chunk.f->format = a->sample_fmt;
            chunk.f->sample_rate = a->sample_rate;
            av_channel_layout_copy(&chunk.f->ch_layout, &a->ch_layout);
            if (av_frame_get_buffer(chunk.f, 0) < 0) return ff(AVERROR(ENOMEM), "audio frame");
            av_audio_fifo_read(m_fifo, reinterpret_cast<void **>(chunk.f->data), chunk.f->nb_samples);
            // The encoder's time base is one sample, so the running sample count is the timestamp.
            chunk.f->pts = m_audioPts;
            m_audioPts += chunk.f->nb_samples;
            if (int s = avcodec_send_frame(a, chunk.f); s < 0) return ff(s, "encode audio");
            if (MediaWriteError e = drain(m_audioEncoder, m_audioOut, false, false); e.isError()) return e;
        }
        if (final) {
            // A null frame starts the flush, after which drain collects what the encoder still
            // holds.
            avcodec_send_frame(a, nullptr);
            return drain(m_audioEncoder, m_audioOut, false, true);
        }
        return {};
    }

    // Keeps the decoded sound from the cut's start to its end.
    MediaWriteError takeAudio(AVFrame *frame) {
        if (frame->pts == AV_NOPTS_VALUE) return {};
        if (m_cutStart == AV_NOPTS_VALUE) {
            // Where the cut starts is known once the picture gets past the
            // in-point; the sound read meanwhile waits.
            m_audioBacklog.push_back(av_frame_clone(frame));
            return {};
        }
        const AVRational audioBase = m_input->format()->streams[m_audioIndex]->time_base;
        const AVRational videoBase = m_input->format()->streams[m_videoIndex]->time_base;
        const int rate = frame->sample_rate;
        // Frame start, cut start and out-point are all converted to sample counts, so the trimming
        // is exact to the sample.
        const int64_t first = av_rescale_q(frame->pts, audioBase, {1, rate});
        const int64_t from = av_rescale_q(m_cutStart, videoBase, {1, rate});
        const int64_t to = av_rescale_q(m_end, videoBase, {1, rate});
        // A 1024-sample frame at 95500 with the cut starting at 96000 skips 500 and keeps 524. A
        // frame wholly before the cut skips everything, and one wholly after the out-point clamps
        // to zero; either way nothing is kept.
        const int64_t skip = std::clamp<int64_t>(from - first, 0, frame->nb_samples);
        const int64_t keep = std::clamp<int64_t>(to - first, 0, frame->nb_samples) - skip;
        if (keep <= 0) return {};
        // An upper bound on what the conversion can return, with a little room to spare; the real
        // count is `made`.
        const int outMax = swr_get_out_samples(m_resample, int(keep)) + 32;
        Frame out;
        out.f->nb_samples = outMax;
        out.f->format = m_audioEncoder.context->sample_fmt;
        av_channel_layout_copy(&out.f->ch_layout, &m_audioEncoder.context->ch_layout);
        if (av_frame_get_buffer(out.f, 0) < 0) return ff(AVERROR(ENOMEM), "audio");
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(frame->format));
        const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
        const uint8_t *in[AV_NUM_DATA_POINTERS] = {};
        // Planar sound has one buffer per channel, packed sound a single interleaved one. Skipping
        // 500 samples of packed 16-bit stereo moves 500 * 2 * 2 = 2000 bytes; in planar form each
        // channel's pointer moves 1000.
        for (int c = 0; c < (planar ? frame->ch_layout.nb_channels : 1) && c < AV_NUM_DATA_POINTERS; ++c) {
            in[c] = frame->extended_data[c] + skip * bytes * (planar ? 1 : frame->ch_layout.nb_channels);
        }
        const int made = swr_convert(m_resample, out.f->data, outMax, in, int(keep));
        if (made < 0) return ff(made, "resample");
        av_audio_fifo_write(m_fifo, reinterpret_cast<void **>(out.f->data), made);
        return encodeAudio(false);
    }

    MediaWriteError takeVideo(AVFrame *frame) {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return {};
        // The out-point is exclusive: a frame starting exactly there is left out, and the read
        // loop stops.
        if (pts >= m_end) {
            m_videoDone = true;
            return {};
        }
        // The frame on screen at the in-point is the last one starting at or
        // before it: hold each one until the next shows whether it is.
        if (m_cutStart == AV_NOPTS_VALUE) {
            // With the in-point at 1010 and frames at 960, 1000 and 1040, the frame at 1000
            // replaces the one at 960. The one at 1040 then starts the cut at 1000 and gets the
            // timestamp 40.
            if (pts <= m_start) {
                av_frame_unref(m_pending.f);
                av_frame_move_ref(m_pending.f, frame);
                m_pendingPts = pts;
                return {};
            }
            // Without a held frame the video starts after the in-point, and the cut begins at this
            // first frame instead.
            if (MediaWriteError e = beginCut(m_pending.f->data[0] ? m_pendingPts : pts); e.isError()) return e;
        }
        frame->pts = pts - m_cutStart;
        if (m_request.progress) {
            const double at =
                double(av_rescale_q(pts, m_input->format()->streams[m_videoIndex]->time_base, kMillisecondBase));
            // Stops at 0.99 because the encoders still have to be flushed and the index written.
            m_request.progress(float(std::clamp(
                (at - m_request.startMs) / std::max<double>(1, m_request.endMs - m_request.startMs), 0.0, 0.99)));
        }
        return encodeVideo(frame);
    }

    // The cut starts at `pts` (source video time base): the held frame
    // shown at the in-point goes first, then the sound that waited.
    MediaWriteError beginCut(int64_t pts) {
        // Set before the backlog is replayed; otherwise takeAudio would queue the frames again.
        m_cutStart = pts;
        if (m_pending.f->data[0]) {
            m_pending.f->pts = 0;
            if (MediaWriteError e = encodeVideo(m_pending.f); e.isError()) return e;
        }
        std::vector<AVFrame *> backlog;
        backlog.swap(m_audioBacklog);
        MediaWriteError error;
        // After an error the remaining frames are no longer encoded but still freed, since the
        // swap made this loop their owner.
        for (AVFrame *frame : backlog) {
            if (!error.isError()) error = takeAudio(frame);
            av_frame_free(&frame);
        }
        return error;
    }

    // Feeds one packet and passes on each frame that comes out, which may be none or several. A
    // null packet flushes the decoder.
    MediaWriteError decode(Codec &codec, AVPacket *packet, bool video) {
        int status = avcodec_send_packet(codec.context, packet);
        if (status < 0 && status != AVERROR_EOF) return {};  // a damaged packet: skip it
        Frame frame;
        while ((status = avcodec_receive_frame(codec.context, frame.f)) >= 0) {
            MediaWriteError e = video ? takeVideo(frame.f) : takeAudio(frame.f);
            // takeVideo may have moved the frame into m_pending; unreferencing the emptied frame
            // is harmless.
            av_frame_unref(frame.f);
            if (e.isError()) return e;
        }
        return {};
    }

    MediaWriteError transcode() {
        AVFormatContext *format = m_input->format();
        OwnedPacket packet;
        while (!m_videoDone) {
            if (cancelled()) return ff(AVERROR_EXIT, "cancelled");
            m_input->restartDeadline();
            const int status = av_read_frame(format, packet.p);
            // The source can end before the out-point; the cut is then finished with what was
            // read.
            if (status == AVERROR_EOF) break;
            if (status < 0) return ff(status, "read");
            const bool video = packet.p->stream_index == m_videoIndex;
            const bool audio = packet.p->stream_index == m_audioIndex;
            MediaWriteError e;
            if (video) e = decode(m_videoDecoder, packet.p, true);
            if (audio) e = decode(m_audioDecoder, packet.p, false);
            av_packet_unref(packet.p);
            if (e.isError()) return e;
        }
        // At the end of the file the decoder may still hold frames that belong to the range. Once
        // the out-point has been seen they would all lie past it.
        if (!m_videoDone) {
            if (MediaWriteError e = decode(m_videoDecoder, nullptr, true); e.isError()) return e;
        }
        if (m_cutStart == AV_NOPTS_VALUE && m_pending.f->data[0]) {
            // Every frame started at or before the in-point: the last one is the cut.
            if (MediaWriteError e = beginCut(m_pendingPts); e.isError()) return e;
        }
        if (m_cutStart == AV_NOPTS_VALUE) return ff(AVERROR_INVALIDDATA, "empty range");
        // Both encoders must be flushed before the trailer, which writes the index of the packets
        // received so far.
        if (MediaWriteError e = encodeVideo(nullptr); e.isError()) return e;
        if (m_audioIndex >= 0) {
            if (MediaWriteError e = encodeAudio(true); e.isError()) return e;
        }
        if (int s = av_write_trailer(m_output); s < 0) return ff(s, "write index");
        // Closing here reports a failed last write. It also clears the pointer, so the destructor
        // does not close the file again.
        if (int s = avio_closep(&m_output->pb); s < 0) return ff(s, "close");
        return {};
    }

    const TrimCutRequest &m_request;
    std::unique_ptr<MediaInput> m_input;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    Codec m_videoDecoder, m_audioDecoder, m_videoEncoder, m_audioEncoder;
    AVFormatContext *m_output = nullptr;
    AVStream *m_videoOut = nullptr;
    AVStream *m_audioOut = nullptr;
    SwsContext *m_scale = nullptr;
    SwrContext *m_resample = nullptr;
    AVAudioFifo *m_fifo = nullptr;
    int64_t m_start = 0, m_end = 0;  // in the source's video time base
    // Start time of the first encoded frame, in the source's video time base. While unset, sound
    // is queued and video frames are candidates for that first frame.
    int64_t m_cutStart = AV_NOPTS_VALUE;
    Frame m_pending;
    int64_t m_pendingPts = AV_NOPTS_VALUE;
    // Encoded video packet whose duration is not known yet.
    OwnedPacket m_heldVideo;
    // Samples handed to the audio encoder so far.
    int64_t m_audioPts = 0;
    std::vector<AVFrame *> m_audioBacklog;
    bool m_videoDone = false;
};

}  // namespace

TrimCutResult cut(const TrimCutRequest &request) {
    quietMediaLibraries();
    // Later steps rely on a start that is not negative and an end after it.
    if (request.endMs <= request.startMs || request.startMs < 0)
        return TrimCutResult::fail(ff(AVERROR(EINVAL), "empty range"));
    return Reencoder(request).run();
}

}  // namespace ReencodeCut
