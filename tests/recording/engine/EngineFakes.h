#pragma once

#include "platform/audio/AudioCaptureBackend.h"
#include "platform/ScreenGrabber.h"
#include "recording/engine/MonotonicClock.h"

#include <QByteArray>
#include <QImage>
#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Pictures with the grab time burnt in: 20 bits of milliseconds since
// `base`, as black and white 32-pixel squares in two rows at the top, big
// enough to survive the encoder. The rest of the picture is mid grey.
namespace BurntInClock {

constexpr int kBits = 20;
constexpr int kBlock = 32;

inline QImage picture(const QSize &size, int64_t milliseconds) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    for (int bit = 0; bit < kBits; ++bit) {
        const QRgb colour = (milliseconds >> bit) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        const int x0 = (bit % 10) * kBlock, y0 = (bit / 10) * kBlock;
        for (int y = y0; y < y0 + kBlock; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = x0; x < x0 + kBlock; ++x) row[x] = colour;
        }
    }
    return image;
}

// Reads the milliseconds back from a decoded grey picture `width` wide.
inline int64_t read(const QByteArray &gray, int width) {
    int64_t value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int cx = (bit % 10) * kBlock + kBlock / 2, cy = (bit / 10) * kBlock + kBlock / 2;
        if (quint8(gray[cy * width + cx]) > 128) value |= int64_t(1) << bit;
    }
    return value;
}

}  // namespace BurntInClock

// A screen that shows its own clock. Knobs: no stream at all, a target that
// cannot be grabbed, and a target that goes away after some grabs.
class ClockGrabber : public ScreenGrabber {
public:
    struct Knobs {
        QSize size{320, 240};
        double base = MonotonicClock::now();
        bool noStream = false;
        bool firstGrabFails = false;
        int failAfterGrabs = -1;  // the target goes away after this many grabs
        int slowGrab = -1;        // this grab (counting from 1) takes slowGrabSeconds
        double slowGrabSeconds = 0;
        // While set, every grab after the first waits (a stalled server).
        std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
        std::shared_ptr<std::atomic<int>> grabs = std::make_shared<std::atomic<int>>(0);
        // When each picture was handed over, by the clock it shows (ms since
        // base). The engine stamps a grab as it returns; the picture shows
        // the moment before it was drawn, which a slow machine sets apart.
        struct Handovers {
            std::mutex mutex;
            std::map<int64_t, double> atMs;
            double of(int64_t shownMs) {
                std::lock_guard lock(mutex);
                const auto found = atMs.find(shownMs);
                return found == atMs.end() ? double(shownMs) : found->second;
            }
        };
        std::shared_ptr<Handovers> handovers = std::make_shared<Handovers>();
        // Streams opened, in order, and whether a stream takes another
        // area (as a screen cast of a monitor does); a refusal makes every
        // open fail as a desktop that said no.
        std::shared_ptr<std::atomic<int>> opens = std::make_shared<std::atomic<int>>(0);
        bool retargets = false;
        bool refuses = false;
    };

    class Stream : public FrameStream {
    public:
        explicit Stream(Knobs knobs) : m_knobs(std::move(knobs)) {}
        QImage grabFrame() override {
            const int count = ++*m_knobs.grabs;
            while (count > 1 && *m_knobs.hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (count == m_knobs.slowGrab)
                std::this_thread::sleep_for(std::chrono::duration<double>(m_knobs.slowGrabSeconds));
            if ((m_knobs.firstGrabFails && count == 1) ||
                (m_knobs.failAfterGrabs >= 0 && count > m_knobs.failAfterGrabs)) {
                m_error = {GrabError::Code::windowGone, 3, QStringLiteral("gone")};
                return {};
            }
            const auto ms = int64_t(std::llround((MonotonicClock::now() - m_knobs.base) * 1000));
            m_image = BurntInClock::picture(m_knobs.size, ms);
            {
                std::lock_guard lock(m_knobs.handovers->mutex);
                m_knobs.handovers->atMs[ms] = (MonotonicClock::now() - m_knobs.base) * 1000;
            }
            return m_image;
        }
        GrabError lastError() const override { return m_error; }
        bool retarget(const QRect &) override { return m_knobs.retargets; }

    private:
        Knobs m_knobs;
        QImage m_image;
        GrabError m_error;
    };

    explicit ClockGrabber(Knobs knobs) : m_knobs(std::move(knobs)) {}
    MonitorList monitors() override { return {{"fake", QRect(QPoint(), m_knobs.size), true}}; }
    QImage grab(const GrabTarget &, bool) override { return Stream(m_knobs).grabFrame(); }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &, bool) override {
        ++*m_knobs.opens;
        if (m_knobs.refuses) m_error = {GrabError::Code::refused, 1, QStringLiteral("declined")};
        if (m_knobs.noStream || m_knobs.refuses) return nullptr;
        return std::make_unique<Stream>(m_knobs);
    }
    GrabError lastError() const override { return m_error; }

    static std::function<std::unique_ptr<ScreenGrabber>()> factory(Knobs knobs) {
        return [knobs] { return std::make_unique<ClockGrabber>(knobs); };
    }

private:
    Knobs m_knobs;
    GrabError m_error;
};

// Sound sources that play tones in 10 ms chunks on threads of their own,
// stamped with their capture time. A source's name picks its tone; knobs
// add silence gaps (nothing delivered), delivery jitter and a change of
// format part-way.
class ToneBackend : public AudioCaptureBackend {
public:
    struct Tone {
        double hz = 440;
        float amplitude = 0.5f;
        double gapFrom = -1, gapTo = -1;  // seconds after opening with no chunks
        double jitterMs = 0;              // delivery up to this much late (stamps stay true)
        double switchAt = -1;             // from here on 44.1 kHz mono instead of 48 kHz stereo
        double ahead = 0;                 // stamps this much later than delivery (a monitor renders ahead)
    };

    std::function<Tone(const QString &source)> toneFor = [](const QString &) { return Tone{}; };
    std::atomic<int> opened{0};
    std::atomic<int> live{0};             // streams not yet closed
    std::atomic<double> lastOpenedAt{0};  // when the last source began to play

    std::unique_ptr<AudioCaptureStream> open(const QString &source, ChunkHandler onChunk, FailureHandler,
                                             AudioCaptureError *error) override {
        if (source.startsWith("missing")) {
            *error = {QStringLiteral("pulse"), 5, QStringLiteral("no such entity")};
            return nullptr;
        }
        ++opened;
        auto player = std::make_unique<Player>(toneFor(source), std::move(onChunk), &live);
        lastOpenedAt = player->start;
        return player;
    }

private:
    class Player : public AudioCaptureStream {
    public:
        Player(Tone tone, ChunkHandler onChunk, std::atomic<int> *live)
            : m_tone(tone), m_onChunk(std::move(onChunk)), m_open(live) {
            ++*m_open;
            start = MonotonicClock::now();
            m_thread = std::thread([this] { run(); });
        }
        ~Player() override {
            m_stop = true;
            m_thread.join();
            --*m_open;
        }

        double start = 0;

    private:
        void run() {
            QRandomGenerator random(7);
            double produced = 0;  // seconds of sound made so far
            while (!m_stop) {
                const bool switched = m_tone.switchAt >= 0 && produced >= m_tone.switchAt;
                const int rate = switched ? 44100 : 48000;
                const int channels = switched ? 1 : 2;
                const int frames = rate / 100;
                const double due = start + produced + 0.01;
                const double wait = due - MonotonicClock::now() + random.bounded(m_tone.jitterMs + 1e-9) / 1000;
                if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
                const bool inGap = produced >= m_tone.gapFrom && produced < m_tone.gapTo;
                if (!inGap) {
                    std::vector<float> samples(size_t(frames) * channels);
                    for (int i = 0; i < frames; ++i) {
                        const double t = produced + double(i) / rate;
                        const auto value = float(m_tone.amplitude * std::sin(2 * M_PI * m_tone.hz * t));
                        for (int c = 0; c < channels; ++c) samples[size_t(i) * channels + c] = value;
                    }
                    AudioChunk chunk{samples.data(), frames, rate, channels, start + produced + m_tone.ahead};
                    m_onChunk(chunk);
                }
                produced += 0.01;
            }
        }

        Tone m_tone;
        ChunkHandler m_onChunk;
        std::atomic<int> *m_open;
        std::atomic<bool> m_stop{false};
        std::thread m_thread;
    };
};
