#include "support/SettingsFileGuard.h"

#include "support/AtomicFile.h"
#include "support/RegularFile.h"

#include <QFile>

#include <mutex>

namespace SettingsFileGuard {

Outcome prepare(const QString &settingsFile, qint64 maxBytes) {
    // The log's queue and the main thread both prepare the settings file at
    // start: one at a time, so the file is set aside once and the second
    // finds it mended.
    static std::mutex preparing;
    const std::lock_guard lock(preparing);
    Outcome outcome;
    outcome.setAsideAs = RegularFile::setAsideUnlessRegular(settingsFile, maxBytes);
    if (!outcome.setAsideAs.isEmpty()) {
        outcome.reason = QStringLiteral("not a regular file or too large");
        return outcome;
    }

    QFile file(settingsFile);
    if (!file.open(QIODevice::ReadOnly)) return outcome;
    const QByteArray bytes = file.read(maxBytes);
    file.close();
    static const QByteArray kSerialized("@Variant(");
    if (!bytes.contains(kSerialized)) return outcome;

    QByteArray kept;
    kept.reserve(bytes.size());
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.contains(kSerialized)) continue;
        kept += line;
        kept += '\n';
    }
    outcome.setAsideAs = AtomicFile::setAside(settingsFile);
    if (outcome.setAsideAs.isEmpty()) return outcome;
    outcome.reason = QStringLiteral("it held serialized values");
    AtomicFile::write(settingsFile, kept);
    return outcome;
}

}  // namespace SettingsFileGuard
