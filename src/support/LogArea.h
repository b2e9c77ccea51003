#pragma once

#include <QString>

#include <optional>

// The parts of the application a log line can come from; the stored text of
// each is its name.
enum class LogArea { editor, crop, export_, capture, ocr, recorder, history, cloud, app };

QString logAreaText(LogArea area);
// Exact match with one of the nine stored texts, else nullopt.
std::optional<LogArea> logAreaFromText(const QString &text);
