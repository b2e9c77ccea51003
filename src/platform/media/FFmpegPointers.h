#pragma once

// Owners for FFmpeg's objects, each freed with its own function.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <utility>

struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct CodecDeleter {
    void operator()(AVCodecContext *codec) const { avcodec_free_context(&codec); }
};
struct ScalerDeleter {
    void operator()(SwsContext *scaler) const { sws_freeContext(scaler); }
};

// A file opened for reading; closed with its owner.
struct InputContext {
    AVFormatContext *context = nullptr;
    ~InputContext() { avformat_close_input(&context); }
};

// A file being written; its I/O is closed and the context freed with its owner.
struct OutputContext {
    AVFormatContext *context = nullptr;
    ~OutputContext() {
        if (context && context->pb) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

// A packet of its own; it can move, not be copied.
struct OwnedPacket {
    AVPacket *p = av_packet_alloc();
    OwnedPacket() = default;
    OwnedPacket(OwnedPacket &&other) noexcept : p(std::exchange(other.p, nullptr)) {}
    OwnedPacket(const OwnedPacket &) = delete;
    OwnedPacket &operator=(const OwnedPacket &) = delete;
    ~OwnedPacket() { av_packet_free(&p); }
};

// Milliseconds as an FFmpeg time base.
constexpr AVRational kMillisecondBase{1, 1000};
