#pragma once

#include "platform/audio/AudioCaptureBackend.h"

#include <QByteArray>

#include <memory>

// AudioCaptureBackend over libpulse (also PipeWire's pulse server), with a
// threaded main loop of its own. The connection is made on the first open()
// and shared by the streams, which keep it alive. A take's own sounds
// cannot be left out of the default output's monitor: the sound server
// offers no per-client exclusion to a monitor stream.
class PulseAudioCapture : public AudioCaptureBackend {
public:
    // `server` empty: the session's server. Opening waits up to `timeoutMs`.
    explicit PulseAudioCapture(QByteArray server = {}, int timeoutMs = 3000);
    ~PulseAudioCapture() override;

    std::unique_ptr<AudioCaptureStream> open(const QString &source, ChunkHandler onChunk, FailureHandler onFailure,
                                             AudioCaptureError *error) override;

    class Connection;

private:
    std::shared_ptr<Connection> connection(AudioCaptureError *error);

    QByteArray m_server;
    int m_timeoutMs;
    std::shared_ptr<Connection> m_connection;
};
