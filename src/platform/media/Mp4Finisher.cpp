/*
 * Rewrites a fragmented recording as a plain MPEG-4 file by copying packets, and falls back to the
 * fragments when that fails. finish() has remux() write a hidden temporary file beside the output
 * and renames it into place only once it is complete and closed. If that path fails, holdsVideo()
 * decides whether the recording itself is worth renaming to the output path. The Outcome is shared
 * along the way: remux() counts packets into it, and finish() adds the flags and the error.
 */
#include "platform/media/Mp4Finisher.h"

#include "platform/media/FFmpegPointers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstdio>
#include <vector>

namespace Mp4Finisher {

namespace {

// Copies every readable packet; counts them in `outcome`.
MediaWriteError remux(const QString &from, const QString &to, Outcome &outcome) {
    InputContext input;
    const QByteArray fromName = QFile::encodeName(from);
    int status = avformat_open_input(&input.context, fromName.constData(), nullptr, nullptr);
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("open recording"));
    status = avformat_find_stream_info(input.context, nullptr);
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("read recording"));

    // No file is created until here, so a recording that cannot be opened or analysed leaves no
    // temporary file behind.
    OutputContext output;
    const QByteArray toName = QFile::encodeName(to);
    // The muxer is named outright because the temporary file's name ends in ".faststart", from
    // which FFmpeg could not infer the format.
    status = avformat_alloc_output_context2(&output.context, nullptr, "mp4", toName.constData());
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("mp4 muxer"));
    // Maps input stream indexes to output ones, with -1 for streams left out. An input of data,
    // video and audio gives -1, 0, 1.
    std::vector<int> streamMap(input.context->nb_streams, -1);
    for (unsigned i = 0; i < input.context->nb_streams; ++i) {
        const AVStream *in = input.context->streams[i];
        const AVMediaType type = in->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        AVStream *out = avformat_new_stream(output.context, nullptr);
        if (!out) return MediaWriteError::ffmpeg(AVERROR(ENOMEM), QStringLiteral("stream"));
        avcodec_parameters_copy(out->codecpar, in->codecpar);
        // A tag taken from the source container may not be valid in MPEG-4; zero lets the muxer
        // choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        streamMap[i] = out->index;
    }
    status = avio_open(&output.context->pb, toName.constData(), AVIO_FLAG_WRITE);
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("create file"));
    AVDictionary *options = nullptr;
    // With this flag the index is moved to the front while the trailer is written, so
    // av_write_trailer() below does a second pass over the file.
    av_dict_set(&options, "movflags", "+faststart", 0);
    status = avformat_write_header(output.context, &options);
    av_dict_free(&options);
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("write header"));

    AVPacket *packet = av_packet_alloc();
    MediaWriteError error;
    // A read error is the end of what the recording holds.
    while (av_read_frame(input.context, packet) >= 0) {
        // The bounds check covers a stream that turns up during reading, after the map was sized.
        const int target = packet->stream_index < int(streamMap.size()) ? streamMap[packet->stream_index] : -1;
        if (target < 0 || (packet->flags & AV_PKT_FLAG_CORRUPT)) {
            av_packet_unref(packet);
            continue;
        }
        // Read before stream_index is overwritten below, since it has to be looked up by the
        // input's index.
        const AVMediaType type = input.context->streams[packet->stream_index]->codecpar->codec_type;
        av_packet_rescale_ts(packet, input.context->streams[packet->stream_index]->time_base,
                             output.context->streams[target]->time_base);
        packet->stream_index = target;
        // The byte position belonged to the source file and means nothing in the new one; -1 marks
        // it unknown.
        packet->pos = -1;
        status = av_interleaved_write_frame(output.context, packet);
        if (status < 0) {
            // Kept in a variable instead of returned, so that the packet is freed after the loop.
            error = MediaWriteError::ffmpeg(status, QStringLiteral("write packet"));
            break;
        }
        ++(type == AVMEDIA_TYPE_VIDEO ? outcome.videoPackets : outcome.audioPackets);
    }
    av_packet_free(&packet);
    if (error.isError()) return error;
    if (outcome.videoPackets == 0) return MediaWriteError::ffmpeg(AVERROR_INVALIDDATA, QStringLiteral("no video"));
    status = av_write_trailer(output.context);
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("write trailer"));
    // Closed by hand because buffered bytes are written out here, and a failure to write them must
    // count as a failed rewrite.
    status = avio_closep(&output.context->pb);
    if (status < 0) return MediaWriteError::ffmpeg(status, QStringLiteral("close file"));
    return {};
}

// Whether the fragmented file holds a readable video packet.
bool holdsVideo(const QString &path) {
    InputContext input;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&input.context, name.constData(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(input.context, nullptr) < 0) return false;
    AVPacket *packet = av_packet_alloc();
    bool found = false;
    // Stops at the first intact video packet, so a good recording is not read to its end. Corrupt
    // packets do not count, just as remux() does not copy them.
    while (!found && av_read_frame(input.context, packet) >= 0) {
        const AVStream *stream = input.context->streams[packet->stream_index];
        found = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(packet->flags & AV_PKT_FLAG_CORRUPT);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return found;
}

}  // namespace

Outcome finish(const QString &fragmentedPath, const QString &outputPath) {
    quietMediaLibraries();
    Outcome outcome;
    const QFileInfo target(outputPath);
    // For "take.mp4" this is ".take.mp4.faststart" in the same directory, which keeps the rename
    // within one file system.
    const QString temporary = target.dir().filePath(QStringLiteral(".%1.faststart").arg(target.fileName()));
    outcome.error = remux(fragmentedPath, temporary, outcome);
    if (!outcome.error.isError()) {
        QFile::remove(outputPath);
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(outputPath).constData()) == 0) {
            QFile::remove(fragmentedPath);
            outcome.playable = outcome.faststart = true;
            return outcome;
        }
        outcome.error = MediaWriteError::posix(errno, QStringLiteral("rename recording"));
    }
    // A partial rewrite goes first, whichever step failed, before the fragments are tried.
    QFile::remove(temporary);
    // The rewrite failed; the fragments may still play as they are.
    if (holdsVideo(fragmentedPath)) {
        QFile::remove(outputPath);
        if (std::rename(QFile::encodeName(fragmentedPath).constData(), QFile::encodeName(outputPath).constData()) ==
            0) {
            // The error from the rewrite stays set here, so a playable result with faststart false
            // still tells why it was not rewritten.
            outcome.playable = true;
            return outcome;
        }
        outcome.error = MediaWriteError::posix(errno, QStringLiteral("rename recording"));
    }
    QFile::remove(fragmentedPath);
    return outcome;
}

}  // namespace Mp4Finisher
