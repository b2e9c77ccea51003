/*
 * Cuts a time range out of a media file by copying its compressed packets into an MP4, without
 * decoding them. plan() picks the streams and finds the key frame to start from, openOutput()
 * mirrors those streams, and copy() filters packets through keep() and passes them to write() one
 * packet late. Those steps share the track list and must run in that order before the trailer is
 * written. The status notCopyable, for a codec MP4 can't store or for reordered video frames, is
 * kept apart from a failure.
 */
#include "platform/media/TrimCut.h"

#include "platform/media/FFmpegPointers.h"

#include "platform/media/MediaInput.h"
#include "platform/media/MediaStreams.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace StreamCopyCut {

namespace {

// One kept stream: where its range lies in its own time base, and the
// packet written last, held back until the next one shows whether it is
// the track's final sample.
struct Track {
    int input = -1;
    AVStream *out = nullptr;
    AVRational timeBase{1, 1};
    bool video = false;
    int64_t start = 0;                  // the in-point
    int64_t end = 0;                    // the out-point
    int64_t firstDts = AV_NOPTS_VALUE;  // video: the key frame the copy starts at
    // Highest presentation time seen since the starting key frame; a lower one after it reveals
    // reordering.
    int64_t maxPts = AV_NOPTS_VALUE;
    bool ended = false;
    OwnedPacket held;
    bool holding = false;
};

// Copies each side data entry, the rotation matrix among them, into memory owned by the output
// stream. Returns false when an allocation fails.
bool copySideData(const AVStream *in, AVStream *out) {
    for (int i = 0; i < in->nb_side_data; ++i) {
        const AVPacketSideData &side = in->side_data[i];
        uint8_t *data = av_stream_new_side_data(out, side.type, side.size);
        if (!data) return false;
        std::memcpy(data, side.data, side.size);
    }
    return true;
}

class Copier {
public:
    explicit Copier(const TrimCutRequest &request) : m_request(request) {}

    TrimCutResult run() {
        MediaReadOptions options;
        options.cancel = m_request.cancel;
        auto opened = MediaInput::open(m_request.source, options);
        if (!opened) return TrimCutResult::fail(readError(opened.error(), QStringLiteral("open source")));
        m_input = opened.take();
        AVFormatContext *format = m_input->format();
        VideoProbe::Info info;
        if (const MediaError error = MediaStreams::describe(format, info); error.code != MediaError::Code::none) {
            return TrimCutResult::fail(readError(error, QStringLiteral("read source")));
        }
        if (TrimCutResult planned = plan(); !planned.ok()) return planned;
        if (TrimCutResult opened = openOutput(); !opened.ok()) return opened;
        if (TrimCutResult copied = copy(); !copied.ok()) return copied;
        const int status = av_write_trailer(m_output.context);
        if (status < 0) return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("write index")));
        // Closed explicitly so that an error in the last buffered write makes the cut fail.
        const int closed = avio_closep(&m_output.context->pb);
        if (closed < 0) return TrimCutResult::fail(MediaWriteError::ffmpeg(closed, QStringLiteral("close output")));
        return {};
    }

private:
    MediaWriteError readError(const MediaError &error, const QString &what) const {
        return {QStringLiteral("media"), static_cast<int>(error.code), what + QStringLiteral(": ") + error.logText()};
    }

    // Relaxed order is enough: the flag says stop and guards no other data.
    bool cancelled() const { return m_request.cancel && m_request.cancel->load(std::memory_order_relaxed); }

    // Chooses the streams and their ranges; notCopyable when a stream can't
    // be carried over as it is.
    TrimCutResult plan() {
        AVFormatContext *format = m_input->format();
        const int videoIndex = MediaStreams::firstVideoStream(format);
        if (videoIndex < 0) {
            return TrimCutResult::fail({QStringLiteral("media"), static_cast<int>(MediaError::Code::noVideo),
                                        QStringLiteral("source has no video")});
        }
        const AVOutputFormat *mp4 = av_guess_format("mp4", nullptr, nullptr);
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream *stream = format->streams[i];
            const AVMediaType type = stream->codecpar->codec_type;
            const bool video = int(i) == videoIndex;
            // Subtitles, data and further video streams are left out; each audio stream is kept.
            if (!video && type != AVMEDIA_TYPE_AUDIO) continue;
            // One stream that MP4 can't store ends the whole copy, so no track is dropped
            // silently.
            if (avformat_query_codec(mp4, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
                return {TrimCutResult::Status::notCopyable,
                        MediaWriteError::ffmpeg(AVERROR_PATCHWELCOME, QStringLiteral("codec not storable in mp4"))};
            }
            Track track;
            track.input = int(i);
            track.video = video;
            track.timeBase = stream->time_base;
            track.start = av_rescale_q(m_request.startMs, kMillisecondBase, stream->time_base);
            track.end = av_rescale_q(m_request.endMs, kMillisecondBase, stream->time_base);
            m_tracks.push_back(std::move(track));
        }
        // Points into the vector, so it is taken once the tracks are complete; adding one later
        // could move them and leave it dangling. A video track is sure to exist, as the loop
        // either adds it or returns.
        m_video = &*std::find_if(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.video; });

        // The cut starts where the frame on screen at the in-point starts,
        // for every track alike (so sound stays in step): players drop
        // frames that begin before the edit list's start.
        AVStream *video = format->streams[videoIndex];
        // The ANY flag accepts frames that are not key frames. With the in-point at 1010 and a
        // frame indexed at 1000, each track's start becomes 1000 in its own time base. Without an
        // index entry the requested in-point stays.
        const int shown = av_index_search_timestamp(video, m_video->start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        if (const AVIndexEntry *frame = shown >= 0 ? avformat_index_get_entry(video, shown) : nullptr) {
            for (Track &track : m_tracks)
                track.start = av_rescale_q(frame->timestamp, video->time_base, track.timeBase);
        }
        // The key frame at or before it, from the container's index.
        const int key = av_index_search_timestamp(video, m_video->start, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry *entry = key >= 0 ? avformat_index_get_entry(video, key) : nullptr;
        m_video->firstDts = entry ? entry->timestamp : AV_NOPTS_VALUE;
        // Seek a little before it, so that audio keeps one packet ahead of
        // the in-point for its decoder's overlap.
        const int64_t lead = av_rescale_q(200, kMillisecondBase, video->time_base);
        // With the key frame at 800 ms the target is 600 ms, and the seek may land earlier still.
        // keep() drops the video packets read before the key frame.
        const int64_t from = (entry ? std::min(entry->timestamp, m_video->start) : m_video->start) - lead;
        const int status = av_seek_frame(format, videoIndex, std::max<int64_t>(from, 0), AVSEEK_FLAG_BACKWARD);
        // When the cut starts at zero, a failed seek does no harm: reading begins at the start
        // anyway.
        if (status < 0 && m_request.startMs > 0) {
            return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("seek source")));
        }
        return {};
    }

    TrimCutResult openOutput() {
        const QByteArray url = "file:" + QFile::encodeName(m_request.output);
        int status = avformat_alloc_output_context2(&m_output.context, nullptr, "mp4", url.constData());
        if (status < 0) return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("mp4 muxer")));
        // The index is moved to the front at the end by reading the file back.
        m_output.context->protocol_whitelist = av_strdup("file");
        AVFormatContext *format = m_input->format();
        for (Track &track : m_tracks) {
            const AVStream *in = format->streams[track.input];
            track.out = avformat_new_stream(m_output.context, nullptr);
            if (!track.out || avcodec_parameters_copy(track.out->codecpar, in->codecpar) < 0 ||
                !copySideData(in, track.out)) {
                return TrimCutResult::fail(MediaWriteError::ffmpeg(AVERROR(ENOMEM), QStringLiteral("stream")));
            }
            // The tag belongs to the source's container and may not be valid in MP4; zero lets the
            // muxer choose its own.
            track.out->codecpar->codec_tag = 0;
            // A wish rather than a setting: writing the header may change it, so write() converts
            // to the stream's final value.
            track.out->time_base = in->time_base;
            track.out->avg_frame_rate = in->avg_frame_rate;
            track.out->disposition = in->disposition;
            av_dict_copy(&track.out->metadata, in->metadata, 0);
        }
        status = avio_open(&m_output.context->pb, url.constData(), AVIO_FLAG_WRITE);
        if (status < 0) return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("create output")));
        AVDictionary *options = nullptr;
        av_dict_set(&options, "movflags", "+faststart", 0);
        status = avformat_write_header(m_output.context, &options);
        av_dict_free(&options);
        if (status < 0) return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("write header")));
        return {};
    }

    Track *trackOf(int streamIndex) {
        for (Track &track : m_tracks) {
            if (track.input == streamIndex) return &track;
        }
        return nullptr;
    }

    // Whether the packet belongs to the copy; sets `ended` at the out-point.
    // Returns notCopyable through `reordered` for B-frames.
    bool keep(Track &track, const AVPacket *packet, bool &reordered) {
        // Some packets carry just one of the two timestamps; a packet with neither can't be placed
        // and is dropped.
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE) return false;
        if (track.video) {
            const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
            if (track.firstDts == AV_NOPTS_VALUE) {
                // No index: the first key frame read after the seek.
                if (!(packet->flags & AV_PKT_FLAG_KEY)) return false;
                track.firstDts = dts;
            }
            // Packets before the key frame would refer to pictures that are not in the copy.
            if (dts < track.firstDts) return false;
            // Packets come in decoding order, so a falling presentation time means B-frames: after
            // 0 and 120, a packet at 40 ends the copy. Equal times pass.
            if (track.maxPts != AV_NOPTS_VALUE && pts < track.maxPts) {
                reordered = true;
                return false;
            }
            track.maxPts = pts;
        } else {
            // Keep one whole packet before the in-point: the decoder needs
            // the previous frame to rebuild the first one it shows.
            const int64_t duration = packet->duration > 0 ? packet->duration : 1;
            // With the start at 48000 and packets of 1024, the one at 45952 is dropped, since
            // 45952 + 2048 is not past the start. The one at 46976 is kept: it ends exactly at the
            // in-point. An unknown duration counts as one tick.
            if (pts + 2 * duration <= track.start) return false;
        }
        // The out-point is exclusive. Once a track has ended, copy() no longer passes its packets
        // here.
        if (pts >= track.end) {
            track.ended = true;
            return false;
        }
        return true;
    }

    // Moves the packet so that the track's start becomes zero, and hands it to the muxer. Packets
    // from before the start get negative times: with a start of 1000, a key frame at 800 lands at
    // -200.
    TrimCutResult write(Track &track, AVPacket *packet) {
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= track.start;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= track.start;
        // Comes after the subtraction, because the start is in the source's time base. The
        // duration is converted as well.
        av_packet_rescale_ts(packet, track.timeBase, track.out->time_base);
        packet->stream_index = track.out->index;
        // The byte position refers to the source file and means nothing in the output.
        packet->pos = -1;
        const int status = av_interleaved_write_frame(m_output.context, packet);
        if (status < 0) return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("write packet")));
        return {};
    }

    TrimCutResult copy() {
        AVFormatContext *format = m_input->format();
        OwnedPacket packet;
        // At least 1, to keep the progress division away from zero.
        const double span = std::max<double>(1, double(m_request.endMs - m_request.startMs));
        int64_t videoPackets = 0;
        for (;;) {
            if (cancelled()) return {TrimCutResult::Status::cancelled, {}};
            m_input->restartDeadline();
            const int status = av_read_frame(format, packet.p);
            if (status == AVERROR_EOF) break;
            if (status < 0) {
                // Cancelling can also make the read itself fail, and that is reported as a cancel,
                // not an error.
                if (cancelled()) return {TrimCutResult::Status::cancelled, {}};
                return TrimCutResult::fail(MediaWriteError::ffmpeg(status, QStringLiteral("read packet")));
            }
            Track *track = trackOf(packet.p->stream_index);
            bool reordered = false;
            // The order of the tests matters: keep() is reached just for a known track that has
            // not ended, so it can't change a finished one.
            if (!track || track->ended || !keep(*track, packet.p, reordered)) {
                av_packet_unref(packet.p);
                if (reordered) {
                    return {TrimCutResult::Status::notCopyable,
                            MediaWriteError::ffmpeg(AVERROR_PATCHWELCOME, QStringLiteral("reordered frames"))};
                }
                // Streams are interleaved and pass the out-point at different times, so reading
                // goes on until the last one has. Testing here is enough, because a track ends on
                // a dropped packet.
                if (std::all_of(m_tracks.begin(), m_tracks.end(), [](const Track &t) { return t.ended; })) break;
                continue;
            }
            if (track->video) {
                ++videoPackets;
                if (m_request.progress) {
                    const double at = double(av_rescale_q(packet.p->pts, track->timeBase, kMillisecondBase));
                    // Packets between the key frame and the in-point would give a negative share
                    // and are shown as 0. The top of 0.99 leaves room for the index.
                    m_request.progress(float(std::clamp((at - m_request.startMs) / span, 0.0, 0.99)));
                }
            }
            // A newer packet proves the held one isn't the track's last, so it is written with its
            // own duration.
            if (track->holding) {
                if (TrimCutResult written = write(*track, track->held.p); !written.ok()) return written;
            }
            // Moves the data without copying it and leaves the packet empty for the next read.
            av_packet_move_ref(track->held.p, packet.p);
            track->holding = true;
        }
        // Sound alone doesn't count as a result.
        if (videoPackets == 0) {
            return TrimCutResult::fail(MediaWriteError::ffmpeg(AVERROR_INVALIDDATA, QStringLiteral("empty range")));
        }
        // Each track's last sample ends at the out-point, so the edit list
        // and the file's duration end there too.
        for (Track &track : m_tracks) {
            if (!track.holding) continue;
            AVPacket *last = track.held.p;
            const int64_t pts = last->pts != AV_NOPTS_VALUE ? last->pts : last->dts;
            // With the out-point at 5000, a last packet at 4990 lasting 40 is shortened to 10. One
            // that already ends earlier keeps its duration, and a missing duration is filled up to
            // the out-point.
            if (last->duration <= 0 || pts + last->duration > track.end)
                last->duration = std::max<int64_t>(1, track.end - pts);
            if (TrimCutResult written = write(track, last); !written.ok()) return written;
            track.holding = false;
        }
        return {};
    }

    // A reference, so the request must outlive the copier; cut() makes sure of that by finishing
    // the work within its own call.
    const TrimCutRequest &m_request;
    std::unique_ptr<MediaInput> m_input;
    OutputContext m_output;
    std::vector<Track> m_tracks;
    // The video entry of m_tracks, valid as long as that vector is not resized.
    Track *m_video = nullptr;
};

}  // namespace

TrimCutResult cut(const TrimCutRequest &request) {
    quietMediaLibraries();
    // Refused before the source is opened or an output file is created.
    if (request.endMs <= request.startMs || request.startMs < 0) {
        return TrimCutResult::fail(MediaWriteError::ffmpeg(AVERROR(EINVAL), QStringLiteral("empty range")));
    }
    return Copier(request).run();
}

}  // namespace StreamCopyCut
