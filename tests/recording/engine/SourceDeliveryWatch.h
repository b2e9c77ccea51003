#pragma once

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A plain record stream of its own on a sound server source, read on a
// thread of its own, that notes when the server hands over its sound: how
// long the server itself went without delivering anything (a server starved
// of CPU or stopped), apart from what the recording under test makes of it.
class SourceDeliveryWatch {
public:
    explicit SourceDeliveryWatch(const char *source) {
        const pa_sample_spec spec{PA_SAMPLE_S16NE, kRate, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(kPieceFrames * sizeof(int16_t));
        int error = 0;
        m_stream = pa_simple_new(nullptr, "Quibra test", PA_STREAM_RECORD, source, "delivery watch", &spec, nullptr,
                                 &attributes, &error);
        if (m_stream) m_thread = std::thread([this] { run(); });
    }

    ~SourceDeliveryWatch() {
        m_stop = true;
        // The read in progress ends with the server's next delivery.
        if (m_thread.joinable()) m_thread.join();
        if (m_stream) pa_simple_free(m_stream);
    }

    SourceDeliveryWatch(const SourceDeliveryWatch &) = delete;
    SourceDeliveryWatch &operator=(const SourceDeliveryWatch &) = delete;

    bool isOpen() const { return m_stream != nullptr; }

    // A stretch without deliveries, in steady clock seconds.
    struct Silence {
        double from = 0, to = 0;
        double seconds() const { return to - from; }
    };

    // The longest stretch within [from, to] (steady clock seconds) in which
    // nothing came; one that is still going on counts up to now.
    Silence longestSilence(double from, double to) const {
        std::lock_guard lock(m_mutex);
        Silence longest{from, from};
        std::optional<double> previous;
        const auto consider = [&](double end) {
            const Silence silence{std::max(*previous, from), end};
            if (silence.seconds() > longest.seconds()) longest = silence;
        };
        for (const double at : m_arrivals) {
            if (at > to) break;
            if (previous && at > from) consider(at);
            previous = at;
        }
        if (previous) consider(std::min(to, seconds()));
        return longest;
    }

    static double seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }

private:
    static constexpr int kRate = 44100;
    static constexpr int kPieceFrames = kRate / 100;

    void run() {
        std::vector<int16_t> piece(kPieceFrames);
        int error = 0;
        while (!m_stop && pa_simple_read(m_stream, piece.data(), piece.size() * sizeof(int16_t), &error) >= 0) {
            const double now = seconds();
            std::lock_guard lock(m_mutex);
            m_arrivals.push_back(now);
        }
    }

    pa_simple *m_stream = nullptr;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<double> m_arrivals;  // steady clock seconds of each 10 ms piece
    std::thread m_thread;
};
