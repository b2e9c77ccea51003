#pragma once

#include "platform/audio/AudioCaptureBackend.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <memory>

// The live level of the chosen microphone for the recorder panel, before a
// take starts: a record stream of its own on the source (opened and closed
// on the queue "com.quibra.miclevel.session", never on the main thread, also
// when the monitor goes: its backend is let go on that queue too),
// measured every 50 ms (see MicLevelMeter) and published on the main thread.
// A microphone that does not open leaves the meter at 0; nothing asks the
// user for anything.
class MicLevelMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
public:
    // `audio` empty: PulseAudioCapture.
    explicit MicLevelMonitor(std::shared_ptr<AudioCaptureBackend> audio = {}, QObject *parent = nullptr);
    ~MicLevelMonitor() override;

    // Meters `source` (a sound server source name); empty: stays stopped.
    // Always stops the previous microphone first.
    void start(const QString &source);
    // Level 0 at once; the stream closes in the background.
    void stop();

    float level() const { return m_level; }
    bool isRunning() const { return m_timer.isActive(); }

Q_SIGNALS:
    void levelChanged();

private:
    struct Reading;
    void sample();

    std::shared_ptr<AudioCaptureBackend> m_audio;
    std::shared_ptr<Reading> m_reading;  // shared with the stream's callback
    std::shared_ptr<std::unique_ptr<AudioCaptureStream>> m_stream;
    QTimer m_timer;
    float m_level = 0;
};
