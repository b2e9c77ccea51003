/*
 * Maps capture kinds to their stored texts and back, comparing the whole text case-sensitively, so
 * "Video" gives nullopt.
 */
#include "capture/vault/CaptureHistoryKind.h"

QString captureHistoryKindText(CaptureHistoryKind kind) {
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            return QStringLiteral("screenshot");
        case CaptureHistoryKind::scrollSnip:
            return QStringLiteral("scrollSnip");
        case CaptureHistoryKind::video:
            return QStringLiteral("video");
    }
    // Reached only by a value outside the three cases, such as one cast from an integer, which is
    // then stored as a screenshot.
    return QStringLiteral("screenshot");
}

std::optional<CaptureHistoryKind> captureHistoryKindFromText(const QString &text) {
    if (text == QLatin1String("screenshot")) return CaptureHistoryKind::screenshot;
    if (text == QLatin1String("scrollSnip")) return CaptureHistoryKind::scrollSnip;
    if (text == QLatin1String("video")) return CaptureHistoryKind::video;
    return std::nullopt;
}
