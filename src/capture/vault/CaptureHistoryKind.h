#pragma once

#include <QString>

#include <optional>

// What a vault capture is. The stored text of each case is its name.
enum class CaptureHistoryKind { screenshot, scrollSnip, video };

QString captureHistoryKindText(CaptureHistoryKind kind);
// Exact match with one of the three stored texts, else nullopt.
std::optional<CaptureHistoryKind> captureHistoryKindFromText(const QString &text);
