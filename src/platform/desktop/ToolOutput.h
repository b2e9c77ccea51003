#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Readers of the plain-text answers of the desktop's settings tools.
namespace ToolOutput {

// True when one line of `output`, trimmed, equals `name` exactly.
bool hasLine(const QByteArray &output, const QString &name);
// "true" or "false" (trimmed), else nullopt.
std::optional<bool> parseBool(const QByteArray &output);

}  // namespace ToolOutput
