#pragma once

#include "support/AtomicFile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// File-system steps of the vault that the support helpers do not cover.
namespace VaultFiles {

// Rights a file created by an ordinary program gets here: 0666 minus the
// process's umask (read without changing it, so it is safe from any thread).
int defaultFileMode();

// The permission bits of an existing file, nullopt when it cannot be read.
std::optional<int> fileMode(const QString &path);

// Keeps a copy of `path` under "<name>.unreadable-<stamp>" while `path`
// itself stays in place (a hard link, or a byte copy where links are not
// possible). Used when only part of a file could be read: the readable part
// goes on being used and the next save replaces `path`, but nothing that was
// on disk is lost. Returns the copy's path, empty on failure.
QString keepCopyAside(const QString &path);

// Creates a new file in `dir` named `base`.`extension`, or "base 2.ext",
// "base 3.ext", … when taken, with an exclusive create so two writers in the
// same second never overwrite each other. Returns the path written, or the
// failing step's result.
struct UniqueWrite {
    QString path;
    AtomicFile::Result result;
};
UniqueWrite createUnique(const QString &dir, const QString &base, const QString &extension, const GatheredBytes &data,
                         int mode);

// Opens `path` for reading only when it is a regular file. A FIFO, device
// or socket named like a capture would block a reader or never end; the
// type is checked on the opened descriptor (opened without blocking), so the
// file checked is the file read. False, with `file` closed, otherwise.
bool openRegularFile(const QString &path, QFile &file);

// Whole contents of a regular file of at most kMaxReadBytes, nullopt with
// `errorCode` (errno; EINVAL for anything but a regular file, EFBIG past the
// cap) when it cannot be read. Never blocks on a FIFO or device.
inline constexpr qint64 kMaxReadBytes = qint64(1) << 30;
std::optional<QByteArray> readAll(const QString &path, int *errorCode = nullptr);

}  // namespace VaultFiles
