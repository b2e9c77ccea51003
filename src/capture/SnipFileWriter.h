#pragma once

#include "support/SerialQueue.h"

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// Writes captures as PNG files off the main thread: encoding a tall Scroll
// Snip takes long enough to be felt. Results come back on the main thread.
class SnipFileWriter {
public:
    // The written file's path, or nullopt when nothing could be written.
    using Done = std::function<void(std::optional<QString>)>;

    // A new file "<base>.png" in `dir`, or "<base> 2.png", … when the name is
    // taken: never replaces a file, even when two writes share one second.
    void writeUnique(const QImage &image, const QString &dir, const QString &base, Done done);
    // Exactly `path` (a name the user chose in the save dialog, replacing
    // what is there), written atomically.
    void writeTo(const QImage &image, const QString &path, Done done);
    // Waits for the writes under way (tests).
    void drain() { m_worker.drain(); }

private:
    SerialQueue m_worker{QStringLiteral("com.quibra.quickaccess.save")};
};
