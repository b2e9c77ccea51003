/*
 * Measures how far sound and picture drift apart in a recording whose picture flips between dark
 * and bright while a tone switches on and off. Both tracks are decoded through MediaProbe and
 * reduced to timed edges, each with a direction. analyse() pairs each picture edge with the
 * nearest sound edge of the same direction and derives its statistics from the time differences,
 * which summary() prints. longestToneGap() works apart from this and looks for dropouts in a tone
 * that should be continuous.
 */
#include "testing/SyncAnalysis.h"

#include "testing/MediaProbe.h"

#include <algorithm>
#include <cmath>

#include <QStringList>

namespace SyncAnalysis {

namespace {

// Times (s) where the picture turns white (rising) or black: halfway between
// the last frame of one state and the first of the other.
std::vector<std::pair<double, bool>> videoEdges(const QString &file, int width, int height) {
    // Frames carry no times, so frame i takes the time of packet i. This relies on packets being
    // stored in presentation order with one picture each; the loop stops at the shorter list.
    const auto frames = MediaProbe::grayFrames(file, width, height);
    const auto packets = MediaProbe::videoPackets(file);
    std::vector<std::pair<double, bool>> edges;
    // -1 means no state yet, so the first frame sets the state without counting as an edge.
    int previous = -1;
    for (size_t i = 0; i < std::min(frames.size(), packets.size()); ++i) {
        double sum = 0;
        for (const char value : frames[i]) sum += quint8(value);
        // A mean grey above 128 counts as white. Frames at 1.00 s (black) and 1.04 s (white) give
        // a rising edge at 1.02 s.
        const int state = sum / double(frames[i].size()) > 128 ? 1 : 0;
        if (previous >= 0 && state != previous)
            edges.push_back({(packets[i - 1].time + packets[i].time) / 2, state == 1});
        previous = state;
    }
    return edges;
}

// Times where the tone starts or stops, from 2 ms windows of the sound.
// A band-pass biquad (constant peak gain) around `hz`, quality 4.
void bandPass(std::vector<float> &samples, double hz, int rate) {
    const double w = 2 * M_PI * hz / rate, alpha = std::sin(w) / (2 * 4.0), a0 = 1 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float &sample : samples) {
        const double x = sample, y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must be shifted first, or x2 and y2 would receive the current sample.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        sample = float(y);
    }
}

// Returns tone starts (true) and stops (false), timed at the beginning of the window where the
// state changed. With a toneHz of zero or less the unfiltered sound is used, so any loud sound
// counts as tone.
std::vector<std::pair<double, bool>> audioEdges(const QString &file, double toneHz) {
    constexpr int kRate = 44100;
    // 88 samples at 44100 Hz last about 2 ms, which is also the resolution of the edge times.
    constexpr int kWindow = 88;
    std::vector<float> samples = MediaProbe::monoSamples(file, kRate);
    if (toneHz > 0) bandPass(samples, toneHz, kRate);
    std::vector<std::pair<double, bool>> edges;
    int previous = -1;
    for (size_t start = 0; start + kWindow <= samples.size(); start += kWindow) {
        double sum = 0;
        for (size_t i = start; i < start + kWindow; ++i) sum += double(samples[i]) * samples[i];
        // The threshold applies to the RMS level; a steady sine passes it above an amplitude of
        // about 0.14.
        const int state = std::sqrt(sum / kWindow) > 0.1 ? 1 : 0;
        if (previous >= 0 && state != previous) edges.push_back({double(start) / kRate, state == 1});
        previous = state;
    }
    return edges;
}

}  // namespace

Report analyse(const QString &file, int width, int height, double toneHz) {
    Report report;
    const auto video = videoEdges(file, width, height);
    const auto audio = audioEdges(file, toneHz);
    for (const auto &[time, rising] : video) {
        const std::pair<double, bool> *best = nullptr;
        for (const auto &candidate : audio) {
            // Edges over half a second apart are never paired. A sound edge isn't used up by a
            // match, so two picture edges can share one.
            if (candidate.second != rising || std::abs(candidate.first - time) > 0.5) continue;
            if (!best || std::abs(candidate.first - time) < std::abs(best->first - time)) best = &candidate;
        }
        if (best) {
            report.edges.push_back({time, best->first, rising});
        } else {
            ++report.unmatched;
        }
    }
    // Without pairs there is nothing to average; only the unmatched count has been filled in.
    if (report.edges.empty()) return report;
    double sumT = 0, sumO = 0, sumTT = 0, sumTO = 0, lowest = 1e9, highest = -1e9;
    double firstSum = 0, lastSum = 0;
    int firstCount = 0, lastCount = 0;
    const double end = report.edges.back().video;
    for (const Edge &edge : report.edges) {
        // Positive when the sound comes late: picture at 10.00 s and sound at 10.03 s give +30 ms.
        const double offset = (edge.audio - edge.video) * 1000;
        sumT += edge.video;
        sumO += offset;
        sumTT += edge.video * edge.video;
        sumTO += edge.video * offset;
        lowest = std::min(lowest, offset);
        highest = std::max(highest, offset);
        report.worstMs = std::max(report.worstMs, std::abs(offset));
        // In takes shorter than two minutes the first and last minute overlap, so an edge can
        // count in both.
        if (edge.video < 60) firstSum += offset, ++firstCount;
        if (edge.video > end - 60) lastSum += offset, ++lastCount;
    }
    const double n = double(report.edges.size());
    report.meanMs = sumO / n;
    report.spreadMs = highest - lowest;
    const double variance = sumTT - sumT * sumT / n;
    // Slope of a least-squares line through offset against time, times 60. Offsets of 0 ms at 0 s
    // and 10 ms at 60 s give 300 / 1800 * 60 = 10 ms per minute. A single edge has no variance and
    // reports 0.
    report.driftMsPerMinute = variance > 0 ? (sumTO - sumT * sumO / n) / variance * 60 : 0;
    std::vector<double> sums, counts;
    for (const Edge &edge : report.edges) {
        const auto minute = size_t(edge.video / 60);
        // Edge times needn't fill every minute: an edge at 125 s goes to index 2, and skipped
        // minutes stay at zero count and report a mean of 0.
        if (sums.size() <= minute) sums.resize(minute + 1), counts.resize(minute + 1);
        sums[minute] += (edge.audio - edge.video) * 1000;
        counts[minute] += 1;
    }
    for (size_t i = 0; i < sums.size(); ++i) report.minuteMeansMs.push_back(counts[i] ? sums[i] / counts[i] : 0);
    report.firstMinuteMs = firstCount ? firstSum / firstCount : 0;
    report.lastMinuteMs = lastCount ? lastSum / lastCount : 0;
    return report;
}

// Returns the longest stretch in seconds, in 10 ms steps, where the tone at hz is too weak. from
// must not be negative. The result is also 0 when the range holds no complete window, as with a
// file that yields no samples.
double longestToneGap(const QString &file, double hz, double from, double to) {
    constexpr int kRate = 44100;
    constexpr size_t kWindow = kRate / 100;
    const std::vector<float> samples = MediaProbe::monoSamples(file, kRate);
    const double w = 2 * M_PI * hz / kRate;
    int run = 0, longest = 0;
    const size_t end = std::min(samples.size(), size_t(std::max(0.0, to) * kRate));
    for (auto start = size_t(from * kRate); start + kWindow <= end; start += kWindow) {
        double re = 0, im = 0;
        for (size_t i = 0; i < kWindow; ++i) {
            re += samples[start + i] * std::cos(w * double(i));
            im -= samples[start + i] * std::sin(w * double(i));
        }
        // Correlating with both cosine and sine makes the result independent of phase. The scaling
        // yields the sine's amplitude, exactly so when whole cycles fit the window, as for
        // multiples of 100 Hz.
        const double amplitude = 2 * std::sqrt(re * re + im * im) / double(kWindow);
        // A window with the tone resets the run, so only consecutive weak windows add up: 3 in a
        // row return 0.03 s.
        run = amplitude > 0.05 ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    return longest * 0.01;
}

QString Report::summary() const {
    QStringList minutes;
    for (const double mean : minuteMeansMs) minutes << QString::number(mean, 'f', 1);
    // Each arg() fills the lowest-numbered marker left, so the calls must keep the order of the
    // numbers.
    return QStringLiteral(
               "%1 edges matched, %2 unmatched; offset (sound minus picture) mean %3 ms, worst %4 ms, "
               "spread %5 ms; drift %6 ms/min; first minute %7 ms, last minute %8 ms; by minute: %9")
        .arg(edges.size())
        .arg(unmatched)
        .arg(meanMs, 0, 'f', 1)
        .arg(worstMs, 0, 'f', 1)
        .arg(spreadMs, 0, 'f', 1)
        .arg(driftMsPerMinute, 0, 'f', 2)
        .arg(firstMinuteMs, 0, 'f', 1)
        .arg(lastMinuteMs, 0, 'f', 1)
        .arg(minutes.join(QStringLiteral(", ")));
}

}  // namespace SyncAnalysis
