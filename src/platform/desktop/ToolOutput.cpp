/*
 * Reads tool output strictly, so text that merely resembles the expected answer isn't accepted.
 */
#include "platform/desktop/ToolOutput.h"

#include <QStringList>

namespace ToolOutput {

bool hasLine(const QByteArray &output, const QString &name) {
    const QStringList lines = QString::fromUtf8(output).split(u'\n');
    for (const QString &line : lines)
        if (line.trimmed() == name) return true;
    return false;
}

// Case counts: "true\n" gives true, while "True" and empty output give nullopt.
std::optional<bool> parseBool(const QByteArray &output) {
    const QByteArray text = output.trimmed();
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

}  // namespace ToolOutput
