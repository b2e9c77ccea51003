/*
 * Maps a capture kind to its fixed symbol, label and colours, and a record to a short format
 * label. The functions hold no state and do not call each other. Each switch over the kind leaves
 * out a default, so a compiler that checks enum switches can point out a newly added kind.
 */
#include "vault-window/VaultKindStyle.h"

#include <QFileInfo>

namespace VaultKindStyle {

QString symbol(CaptureHistoryKind kind) {
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            return QStringLiteral("camera.viewfinder");
        case CaptureHistoryKind::scrollSnip:
            return QStringLiteral("scroll");
        case CaptureHistoryKind::video:
            return QStringLiteral("video.fill");
    }
    // Reached only by a value outside the listed kinds; the caller then gets an empty string.
    return {};
}

QString badgeLabel(CaptureHistoryKind kind) {
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            return QStringLiteral("SCREENSHOT");
        case CaptureHistoryKind::scrollSnip:
            return QStringLiteral("SCROLL SNIP");
        case CaptureHistoryKind::video:
            return QStringLiteral("VIDEO");
    }
    return {};
}

QColor accent(CaptureHistoryKind kind) {
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            return QColor::fromRgbF(0.16f, 0.42f, 0.96f);
        case CaptureHistoryKind::scrollSnip:
            return QColor::fromRgbF(0.48f, 0.32f, 0.94f);
        case CaptureHistoryKind::video:
            return QColor::fromRgbF(0.94f, 0.44f, 0.16f);
    }
    // A default QColor is invalid, which callers can tell with isValid().
    return {};
}

QColor textTint(CaptureHistoryKind kind, Brand::Appearance appearance) {
    const bool dark = appearance == Brand::Appearance::dark;
    switch (kind) {
        case CaptureHistoryKind::screenshot:
            // Screenshots take their tint from the brand's accent, so they follow a change there;
            // the other two kinds carry their own pair, lighter on dark.
            return Brand::accentOnSurface(appearance);
        case CaptureHistoryKind::scrollSnip:
            return dark ? QColor::fromRgbF(0.74f, 0.64f, 1.0f) : QColor::fromRgbF(0.44f, 0.28f, 0.90f);
        case CaptureHistoryKind::video:
            return dark ? QColor::fromRgbF(1.0f, 0.65f, 0.38f) : QColor::fromRgbF(0.86f, 0.38f, 0.10f);
    }
    return {};
}

QString formatLabel(const CaptureHistoryRecord &record) {
    const QString name = QFileInfo(record.filePath).fileName();
    // Only the part after the last dot counts: "clip.tar.gz" gives "GZ". A name that ends in a dot
    // has an empty extension and gets the kind's word, like one without a dot.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1).toUpper() : QString();
    if (!extension.isEmpty()) return extension;
    return record.kind == CaptureHistoryKind::video ? QStringLiteral("VIDEO") : QStringLiteral("IMAGE");
}

}  // namespace VaultKindStyle
