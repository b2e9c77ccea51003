/*
 * Carries sound from the submitting thread to the output handler. submit() converts a buffer and
 * adds it to the mix, while timerLoop() wakes at fixed deadlines and calls flush(), which takes
 * what is due and hands it on. m_lock guards the mix, the end limit and the statistics,
 * m_timerLock the flags that steer the timer thread; the two are never held together. finish()
 * leaves its end and completion for the timer thread, which makes the last, forced flush and then
 * ends.
 */
#include "recording/engine/AudioMixer.h"

#include "platform/media/AudioResampler.h"

#include <cmath>

namespace {

using SteadyClock = std::chrono::steady_clock;

double microsecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

const AudioFormat kCanonical = AudioFormat::floatInterleaved(AudioMix::kRate, AudioMix::kChannels);

}  // namespace

AudioMixer::AudioMixer(OutputHandler onOutput, Clock clock, AudioMix::Limits limits)
    : m_onOutput(std::move(onOutput)), m_clock(std::move(clock)), m_mix(limits) {}

AudioMixer::~AudioMixer() {
    {
        // Set under the lock, or the timer thread could test its condition, miss the wake-up and
        // sleep on until its deadline.
        std::lock_guard lock(m_timerLock);
        m_stopTimer = true;
    }
    m_timerWake.notify_all();
    if (m_timer.joinable()) m_timer.join();
}

void AudioMixer::start() {
    std::lock_guard lock(m_timerLock);
    // A thread that has run to its end stays joinable until it is joined, so this does not restart
    // the timer after finish().
    if (!m_timer.joinable()) m_timer = std::thread([this] { timerLoop(); });
}

void AudioMixer::expect(Source source) {
    std::lock_guard lock(m_lock);
    // Counted from what was already handed out, so a source opened in mid-take does not start out
    // looking stalled.
    m_mix.expect(source, m_mix.mixStart());
}

void AudioMixer::timerLoop() {
    auto next = SteadyClock::now() + kFlushInterval;
    std::unique_lock lock(m_timerLock);
    for (;;) {
        m_timerWake.wait_until(lock, next, [&] { return m_stopTimer || m_finishing; });
        // Tested before m_stopTimer, so a finish() followed at once by destruction still gets its
        // last flush and its completion before the join returns.
        if (m_finishing) {
            const std::optional<int64_t> end = m_finishEnd;
            std::function<void()> completion = std::move(m_finishCompletion);
            // Flushing and the completion run unlocked, because m_timerLock is not recursive and
            // either may call back into the mixer.
            lock.unlock();
            flush(true, end);
            if (completion) completion();
            return;
        }
        if (m_stopTimer) return;
        const auto now = SteadyClock::now();
        if (now < next) continue;
        lock.unlock();
        flush(false);
        lock.lock();
        // Fixed deadlines keep the period at 40 ms; after a long stall the
        // timer does not race to catch up.
        next += kFlushInterval;
        // A deadline of 1000 ms reached at 1010 is followed by 1040; reached at 1500, it is
        // followed by 1540 and the missed ticks are left out.
        if (next < now) next = now + kFlushInterval;
    }
}

void AudioMixer::submit(Source source, const AudioFormat &format, const uint8_t *const *planes, int frames,
                        double offsetSeconds) {
    const auto started = SteadyClock::now();
    // Takes m_lock itself, so it must not be called with that lock held.
    auto drop = [&] {
        std::lock_guard lock(m_lock);
        ++m_stats.submitted;
        ++m_stats.dropped;
        m_stats.submitMicroseconds += microsecondsSince(started);
    };
    if (!std::isfinite(offsetSeconds) || offsetSeconds < 0 || frames < 1 || !planes || !planes[0] ||
        !format.isValid()) {
        return drop();
    }
    const float *samples = nullptr;
    int64_t converted = 0;
    if (format == kCanonical) {
        samples = reinterpret_cast<const float *>(planes[0]);
        converted = frames;
    } else {
        // The converters and the scratch buffer are used without m_lock, which is why submit() may
        // not run on two threads at once. Conversion therefore never holds up a flush.
        Converter &converter = m_converters[int(source)];
        // A failed creation leaves the resampler null, so the next buffer in this format tries
        // again.
        if (!converter.resampler || !(converter.format == format)) {
            converter.resampler = AudioResampler::create(format, AudioMix::kRate, AudioMix::kChannels);
            converter.format = format;
            if (!converter.resampler) return drop();
        }
        m_converted.clear();
        converted = converter.resampler->convert(planes, frames, m_converted);
        if (converted <= 0) return drop();
        samples = m_converted.data();
    }
    const auto stampFrame = int64_t(std::llround(offsetSeconds * AudioMix::kRate));
    std::optional<int64_t> clockFrame;
    if (m_clock) {
        // Read before m_lock is taken, so the caller's clock never runs under it. A clock without
        // a value yet leaves only the newest sound for the far-future check.
        if (const auto now = m_clock()) clockFrame = int64_t(std::llround(*now * AudioMix::kRate));
    }
    std::lock_guard lock(m_lock);
    const AudioMix::Placement placement = m_mix.add(source, samples, converted, stampFrame, clockFrame);
    ++m_stats.submitted;
    if (placement == AudioMix::Placement::dropped) ++m_stats.dropped;
    if (placement == AudioMix::Placement::reanchored) ++m_stats.reanchored;
    m_stats.submitMicroseconds += microsecondsSince(started);
}

void AudioMixer::flush(bool force, std::optional<int64_t> endFrame) {
    const auto started = SteadyClock::now();
    std::optional<double> clock;
    if (m_clock && !force) clock = m_clock();
    Output output;
    {
        std::lock_guard lock(m_lock);
        int64_t target = m_mix.latestFrame();
        if (force) {
            // Replaces the newest sound in both directions: a later end is padded with silence, an
            // earlier one leaves the sound after it in the mix.
            if (endFrame) target = *endFrame;
        } else {
            std::optional<int64_t> clockFrame;
            if (clock) clockFrame = int64_t(std::llround(*clock * AudioMix::kRate));
            target =
                m_mix.dueFrame(kLatencyFrames, clockFrame, int64_t(std::llround(kStallAllowance * AudioMix::kRate)),
                               int64_t(std::llround(kFirstSoundAllowance * AudioMix::kRate)));
            if (m_endFrame) {
                target = std::min(target, *m_endFrame);
                // The clock runs on after the take's end; without this cap that time would count
                // as lateness.
                if (clockFrame) clockFrame = std::min(*clockFrame, *m_endFrame);
            }
            if (clockFrame) {
                // The target can lie behind what already went out, in which case take() returns
                // nothing. With the clock at 480000 and output up to 470400, the lateness is 0.2
                // s.
                const int64_t end = std::max(target, m_mix.mixStart());
                m_stats.maxLatenessSeconds =
                    std::max(m_stats.maxLatenessSeconds, double(*clockFrame - end) / AudioMix::kRate);
            }
        }
        // Must be read before take(), which moves the mix's start to the target.
        output.startFrame = m_mix.mixStart();
        output.samples = m_mix.take(target);
        ++m_stats.flushes;
        m_stats.flushMicroseconds += microsecondsSince(started);
    }
    // Called after m_lock is released, so a slow handler does not block submit().
    if (!output.samples.empty() && m_onOutput) m_onOutput(std::move(output));
}

void AudioMixer::finish(std::optional<int64_t> endFrame, std::function<void()> completion) {
    std::unique_lock lock(m_timerLock);
    // With a finish already asked for, or the timer stopping, the completion runs at once on the
    // calling thread and no further flush is made.
    if (m_finishing || m_stopTimer) {
        lock.unlock();
        if (completion) completion();
        return;
    }
    m_finishing = true;
    m_finishEnd = endFrame;
    m_finishCompletion = std::move(completion);
    // Without an earlier start(), the thread is made just for this last flush. The completion runs
    // on it, so it must not destroy the mixer, whose destructor joins that thread.
    if (!m_timer.joinable()) m_timer = std::thread([this] { timerLoop(); });
    lock.unlock();
    m_timerWake.notify_all();
}

void AudioMixer::limitTo(int64_t endFrame) {
    // Only timed flushes heed this limit; finish() passes its own end.
    std::lock_guard lock(m_lock);
    m_endFrame = endFrame;
}

bool AudioMixer::hasReached(int64_t endFrame) const {
    std::lock_guard lock(m_lock);
    return m_mix.hasReached(endFrame, int64_t(std::llround(kStallAllowance * AudioMix::kRate)));
}

AudioMixer::Statistics AudioMixer::statistics() const {
    std::lock_guard lock(m_lock);
    return m_stats;
}
