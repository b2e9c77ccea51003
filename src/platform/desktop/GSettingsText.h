#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Values in the text form `gsettings get` prints and `gsettings set` reads
// (GVariant text), for the two types our shortcut entries use.
namespace GSettingsText {

// 'text' with quotes and backslashes escaped.
QString quoted(const QString &text);

// ['a', 'b'], or @as [] when empty.
QString stringArray(const QStringList &items);

// Reads an array of strings as `gsettings get` prints it; nullopt for
// anything else, so a value we cannot read is never written back changed.
std::optional<QStringList> parseStringArray(const QString &text);

}  // namespace GSettingsText
