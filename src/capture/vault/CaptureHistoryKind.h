#pragma once

#include "support/EnumTexts.h"

#include <QString>

#include <optional>

// What a vault capture is. The stored text of each case is its name.
enum class CaptureHistoryKind { screenshot, scrollSnip, video };

template <>
struct EnumTexts<CaptureHistoryKind> {
    static constexpr std::array<const char *, 3> texts = {"screenshot", "scrollSnip", "video"};
};

inline QString captureHistoryKindText(CaptureHistoryKind kind) {
    return enumText(kind);
}
// Exact match with one of the three stored texts, else nullopt.
inline std::optional<CaptureHistoryKind> captureHistoryKindFromText(const QString &text) {
    return enumFromText<CaptureHistoryKind>(text);
}
