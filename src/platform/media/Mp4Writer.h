#pragma once

#include "platform/media/ByteSink.h"
#include "platform/media/MediaWriteError.h"
#include "platform/media/EncoderFrame.h"
#include "platform/media/Mp4WriterSettings.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class AudioResampler;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct AVStream;

// Writes one MPEG-4 file with one H.264 video track (libx264, High profile,
// no B-frames) and one AAC audio track (FFmpeg's encoder). Used from one
// thread at a time. After the first failure every call returns false and
// error() says why; packets written before it stay in the file.
class Mp4Writer {
public:
    struct Stats {
        int64_t videoFrames = 0;   // frames given to the encoder
        int64_t videoPackets = 0;  // packets in the file
        int64_t audioPackets = 0;
        double videoEncodeMs = 0;  // time spent in the encoders and the muxer
        double audioEncodeMs = 0;
        double muxMs = 0;
    };

    static std::unique_ptr<Mp4Writer> open(const Mp4WriterSettings &settings, MediaWriteError *error);
    // Loads the codec libraries now (a process loads them at its first
    // use, which takes a few hundred milliseconds), so a later open() is
    // quick. Any thread; once is enough.
    static void loadCodecs();
    // Without finish() the file ends where writing stopped.
    ~Mp4Writer();

    Mp4Writer(const Mp4Writer &) = delete;
    Mp4Writer &operator=(const Mp4Writer &) = delete;

    // Encodes `frame` at `frameIndex` (units of 1/fps from the file's
    // start); indexes must rise from call to call.
    bool appendVideo(EncoderFrame frame, int64_t frameIndex);
    // Interleaved float samples in the input format, starting at
    // `startFrame` (input-rate frames from the file's start). A gap before
    // `startFrame` is filled with silence; frames before the end of the
    // previous call are skipped.
    bool appendAudio(const float *samples, int frames, int64_t startFrame);
    // Drains both encoders and completes the file.
    bool finish();

    const MediaWriteError &error() const { return m_error; }
    bool failed() const { return m_error.isError(); }
    const Stats &stats() const { return m_stats; }

private:
    explicit Mp4Writer(const Mp4WriterSettings &settings);
    bool openOutput();
    bool openVideo();
    bool openAudio();
    bool encodeAudioFrames(bool final);
    // Writes what the muxer holds as a fragment and hands it to the file.
    bool cutFragment();
    bool encode(AVCodecContext *codec, AVStream *stream, AVFrame *frame, double &encodeMs);
    bool fail(const MediaWriteError &error);

    Mp4WriterSettings m_settings;
    std::unique_ptr<ByteSink> m_sink;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_video = nullptr;
    AVCodecContext *m_audio = nullptr;
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    AVPacket *m_packet = nullptr;
    std::unique_ptr<AudioResampler> m_resampler;
    std::vector<float> m_pendingAudio;  // output-rate samples not yet in a frame
    int64_t m_nextInputFrame = -1;      // where the next appendAudio() continues
    int64_t m_audioPts = 0;             // output-rate position of m_pendingAudio's start
    int64_t m_audioSkip = 0;            // output-rate samples still to leave out at the start
    int64_t m_lastVideoIndex = -1;
    int64_t m_nextCutIndex = 0;  // the video frame at which the next fragment is cut
    bool m_headerWritten = false;
    bool m_finished = false;
    MediaWriteError m_error;
    Stats m_stats;
};
