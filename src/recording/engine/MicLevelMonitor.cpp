#include "recording/engine/MicLevelMonitor.h"

#include "platform/audio/PulseAudioCapture.h"
#include "recording/engine/MicLevelMeter.h"

#include <QMetaObject>

#include <mutex>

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
    m_sessionQueue.drain();
}

void MicLevelMonitor::start(const QString &source) {
    stop();
    if (source.isEmpty()) return;
    auto reading = std::make_shared<Reading>();
    auto stream = std::make_shared<std::unique_ptr<AudioCaptureStream>>();
    m_reading = reading;
    m_stream = stream;
    std::shared_ptr<AudioCaptureBackend> audio = m_audio;
    m_sessionQueue.async([audio, source, reading, stream] {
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
        m_sessionQueue.async([stream = m_stream] { stream->reset(); });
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
