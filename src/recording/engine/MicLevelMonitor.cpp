#include "recording/engine/MicLevelMonitor.h"

#include "platform/audio/PulseAudioCapture.h"
#include "recording/engine/MicLevelMeter.h"
#include "support/SerialQueue.h"

#include <QMetaObject>

#include <mutex>

namespace {

// Where every monitor's stream opens and closes, and where a monitor that
// went lets go of its backend: closing the sound server's connection joins
// its loop's thread, and an open waits for the server to answer (seconds
// when it is slow). The recorder panel, and its monitor with it, is
// destroyed on the main thread each time it closes, so none of that may be
// waited for there. Kept for the process's life; at exit it finishes what
// is queued, so a stream opened late is still closed.
SerialQueue &sessionQueue() {
    static SerialQueue queue(QStringLiteral("com.quibra.miclevel.session"));
    return queue;
}

}  // namespace

// The newest window's level, written on the sound server's thread.
struct MicLevelMonitor::Reading {
    std::atomic<float> decibels{MicLevelMeter::kSilenceDecibels};
    std::atomic<bool> measured{false};
    std::atomic<bool> cancelled{false};
    std::mutex windowMutex;
    std::unique_ptr<MicLevelMeter::Window> window;
};

MicLevelMonitor::MicLevelMonitor(std::shared_ptr<AudioCaptureBackend> audio, QObject *parent)
    : QObject(parent), m_audio(audio ? std::move(audio) : std::make_shared<PulseAudioCapture>()) {
    m_timer.setInterval(MicLevelMeter::kWindowMilliseconds);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MicLevelMonitor::sample);
}

MicLevelMonitor::~MicLevelMonitor() {
    stop();
    // Nothing queued refers to this object: the stream's close (queued by
    // stop) and an open still under way finish on the queue, and the
    // backend goes there after them.
    sessionQueue().async([audio = std::move(m_audio)]() mutable { audio.reset(); });
}

void MicLevelMonitor::start(const QString &source) {
    stop();
    if (source.isEmpty()) return;
    auto reading = std::make_shared<Reading>();
    auto stream = std::make_shared<std::unique_ptr<AudioCaptureStream>>();
    m_reading = reading;
    m_stream = stream;
    std::shared_ptr<AudioCaptureBackend> audio = m_audio;
    sessionQueue().async([audio, source, reading, stream] {
        if (reading->cancelled) return;
        AudioCaptureError error;
        *stream = audio->open(
            source,
            [reading](const AudioChunk &chunk) {
                std::lock_guard lock(reading->windowMutex);
                if (!reading->window)
                    reading->window = std::make_unique<MicLevelMeter::Window>(chunk.sampleRate, chunk.channels);
                const std::vector<float> levels = reading->window->add(chunk.samples, chunk.frames);
                if (levels.empty()) return;
                reading->decibels = levels.back();
                reading->measured = true;
            },
            {}, &error);
        // Stopped while opening: close it again right here.
        if (reading->cancelled) stream->reset();
    });
    m_timer.start();
}

void MicLevelMonitor::stop() {
    m_timer.stop();
    if (m_reading) m_reading->cancelled = true;
    if (m_stream) {
        sessionQueue().async([stream = m_stream] { stream->reset(); });
    }
    m_reading.reset();
    m_stream.reset();
    if (m_level != 0) {
        m_level = 0;
        Q_EMIT levelChanged();
    }
}

void MicLevelMonitor::sample() {
    if (!m_reading || !m_reading->measured) return;
    const float next = MicLevelMeter::smoothed(m_level, MicLevelMeter::target(m_reading->decibels));
    // Published in a later turn of the main loop, as observers expect.
    QMetaObject::invokeMethod(
        this,
        [this, next] {
            if (!m_timer.isActive() || next == m_level) return;
            m_level = next;
            Q_EMIT levelChanged();
        },
        Qt::QueuedConnection);
}
