#include "cloud/ActiveVideoUpload.h"

#include <QLocale>

#include <cmath>

std::optional<double> ActiveVideoUpload::bytesPerSecond(const QDateTime &now) const {
    const double elapsed = double(startedAt.msecsTo(now)) / 1000.0;
    const double moved = progress - startedAtProgress;
    if (elapsed <= 2 || totalBytes <= 0 || moved < 0 || moved * double(totalBytes) <= 0) return std::nullopt;
    return moved * double(totalBytes) / elapsed;
}

namespace {
qint64 bytesLeft(const ActiveVideoUpload &upload) {
    return upload.totalBytes - qint64(std::trunc(double(upload.totalBytes) * upload.progress));
}
}  // namespace

std::optional<double> ActiveVideoUpload::secondsRemaining(const QDateTime &now) const {
    const auto rate = bytesPerSecond(now);
    const qint64 left = bytesLeft(*this);
    if (!rate || *rate <= 0 || left <= 0) return std::nullopt;
    return double(left) / *rate;
}

QString ActiveVideoUpload::telemetry(const QDateTime &now) const {
    QStringList parts;
    if (const auto rate = bytesPerSecond(now)) {
        parts << UploadTexts::fileBytes(qint64(std::trunc(*rate))) + QStringLiteral("/s");
    }
    const qint64 left = bytesLeft(*this);
    if (totalBytes > 0 && left > 0) parts << UploadTexts::fileBytes(left) + QStringLiteral(" left");
    if (const auto seconds = secondsRemaining(now)) parts << UploadTexts::timeLeft(*seconds);
    return parts.join(QStringLiteral(" · "));
}

namespace UploadTexts {

QString timeLeft(double seconds) {
    if (seconds < 45) return QStringLiteral("a few seconds");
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
