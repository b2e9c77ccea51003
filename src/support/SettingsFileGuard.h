#pragma once

#include <QString>

// Makes the settings file safe for QSettings to open, before anything opens it.
namespace SettingsFileGuard {

// What was done to the file, for the log; empty when it was fine.
struct Outcome {
    QString setAsideAs;  // the original's new name when it was set aside
    QString reason;
};

// - A file that is not a regular file (a FIFO would block QSettings for good,
//   /dev/zero would be read forever) or is absurdly large is set aside; the
//   settings then start from their defaults.
// - QSettings decodes "@Variant(…)" values with QDataStream, which trusts the
//   lengths written inside them: a damaged or foreign value can make it ask
//   for gigabytes. Quibra never writes such values (Qt 6 stores every type it
//   uses as plain text), so a file holding one is set aside and the same
//   settings without those lines take its place.
Outcome prepare(const QString &settingsFile, qint64 maxBytes);

}  // namespace SettingsFileGuard
