#include "cloud/ActiveVideoUpload.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {
qint64 bytesOf(double fraction, qint64 total) {
    return qint64(std::trunc(double(total) * fraction));
}
}  // namespace

void ActiveVideoUpload::noteBytes(const QDateTime &now, qint64 bytes) {
    // The count never goes back within an attempt: an acknowledgement lags
    // the bytes already on their way.
    const qint64 previous = samples.empty() ? bytesOf(startedAtProgress, totalBytes) : samples.back().bytes;
    if (bytes > previous) lastMovedAt = now;
    samples.push_back({now, std::max(bytes, previous)});
    // Keep the window and the newest sample before it, which is its start.
    const QDateTime windowStart = now.addMSecs(-kWindowMs);
    size_t before = 0;
    while (before + 1 < samples.size() && samples[before + 1].at <= windowStart) ++before;
    samples.erase(samples.begin(), samples.begin() + qsizetype(before));
}

void ActiveVideoUpload::restartMeasurement(const QDateTime &now, double fraction) {
    startedAt = now;
    startedAtProgress = fraction;
    samples.clear();
    lastMovedAt.reset();
}

qint64 ActiveVideoUpload::bytesLeft() const {
    const qint64 sent = std::max(bytesOf(progress, totalBytes), samples.empty() ? 0 : samples.back().bytes);
    return totalBytes - sent;
}

std::optional<double> ActiveVideoUpload::bytesPerSecond(const QDateTime &now) const {
    if (totalBytes <= 0 || isStalled(now)) return std::nullopt;
    // The window's start: the newest sample at least 20 s old, else the
    // attempt's start.
    QDateTime baseAt = startedAt;
    qint64 baseBytes = bytesOf(startedAtProgress, totalBytes);
    for (const Sample &sample : samples) {
        if (sample.at > now.addMSecs(-kWindowMs)) break;
        baseAt = sample.at;
        baseBytes = sample.bytes;
    }
    const qint64 latest = totalBytes - bytesLeft();
    const double elapsed = double(baseAt.msecsTo(now)) / 1000.0;
    const double moved = double(latest - baseBytes);
    if (elapsed * 1000.0 <= double(kMinSpanMs) || progress < startedAtProgress || moved <= 0) return std::nullopt;
    return moved / elapsed;
}

bool ActiveVideoUpload::isStalled(const QDateTime &now) const {
    return lastMovedAt && lastMovedAt->msecsTo(now) >= kStallMs && bytesLeft() > 0;
}

std::optional<double> ActiveVideoUpload::secondsRemaining(const QDateTime &now) const {
    const auto rate = bytesPerSecond(now);
    const qint64 left = bytesLeft();
    if (!rate || *rate <= 0 || left <= 0) return std::nullopt;
    const double idle = lastMovedAt ? double(lastMovedAt->msecsTo(now)) / 1000.0 : 0.0;
    return std::max(double(left) / *rate, idle);
}

QString ActiveVideoUpload::telemetry(const QDateTime &now) const {
    QStringList parts;
    if (const auto rate = bytesPerSecond(now)) {
        parts << UploadTexts::fileBytes(qint64(std::trunc(*rate))) + QStringLiteral("/s");
    }
    const qint64 left = bytesLeft();
    if (totalBytes > 0 && left > 0) parts << UploadTexts::fileBytes(left) + QStringLiteral(" left");
    if (isStalled(now)) {
        parts << QStringLiteral("stalled");
    } else if (const auto seconds = secondsRemaining(now)) {
        parts << UploadTexts::timeLeft(*seconds);
    }
    return parts.join(QStringLiteral(" · "));
}

namespace UploadTexts {

QString timeLeft(double seconds) {
    if (seconds <= 10) return QStringLiteral("a few seconds");
    if (seconds < 57.5) return QStringLiteral("about %1 sec").arg(qint64(std::round(seconds / 5.0) * 5));
    const double minutes = std::round(seconds / 60.0);
    if (minutes <= 59) return QStringLiteral("about %1 min").arg(qint64(minutes));
    const double hours = minutes / 60.0;
    if (hours < 1.6) return QStringLiteral("about an hour");
    return QStringLiteral("about %1 hours").arg(qint64(std::round(hours)));
}

QString fileBytes(qint64 bytes) {
    if (bytes < 1000) return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    static const char *units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    while (value >= 999.5 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    // Kilobytes whole, megabytes to one place, larger units to two; no
    // trailing zeros.
    const int places = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    QString number = QLocale::c().toString(value, 'f', places);
    if (places > 0) {
        while (number.endsWith(QLatin1Char('0'))) number.chop(1);
        if (number.endsWith(QLatin1Char('.'))) number.chop(1);
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

}  // namespace UploadTexts
