#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The journal of a relocation of captures into a new save folder, written
// (atomically) before the first file moves and again before each batch, and
// removed once the index names the new places. A relocation cut short (the
// process killed, the machine off) leaves it behind, and the next start
// finishes or rolls back each capture from it (CaptureMoveRecovery).
//
// Stored as "relocation.json" in the vault's folder:
// {"mode":"move"|"copy","folder":"…","entries":[{"id","source",
// "destination","state":"planned"|"done"|"failed"}]}.
namespace CaptureMoveJournal {

enum class State { planned, done, failed };

struct Entry {
    QUuid id;
    QString source;
    // The name reserved in the new folder before the batch ran; a capture
    // is only ever placed under this name.
    QString destination;
    State state = State::planned;
    bool operator==(const Entry &) const = default;
};

struct Journal {
    bool move = true;  // false: copy
    QString folder;
    std::vector<Entry> entries;
    bool operator==(const Journal &) const = default;
};

// The journal is never larger than this (thousands of captures stay far
// below it).
inline constexpr qint64 kMaxBytes = qint64(64) << 20;

QByteArray encode(const Journal &journal);
// nullopt when the bytes are no journal; an entry that does not read (a
// missing key, a wrong type, a path that is not absolute) is skipped.
std::optional<Journal> decode(const QByteArray &bytes);

// Atomic write; false when it could not be written.
bool write(const QString &path, const Journal &journal);

struct Loaded {
    bool present = false;            // something lies at the path
    std::optional<Journal> journal;  // what it said, when it could be read
};
// Only a regular file of a sane size is read.
Loaded read(const QString &path);

}  // namespace CaptureMoveJournal
