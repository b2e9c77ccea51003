#pragma once

#include <QString>
#include <QtGlobal>

class QFile;

// Files that come from outside the process (the vault index, the settings
// file) are read only when they are regular files of a sane size. A FIFO in
// their place would block open() or read() for good, a symlink to /dev/zero
// would be read forever, a device could do anything; none of them is ever
// read, and the caller sets the name aside like any other unreadable file.
namespace RegularFile {

enum class Status {
    ok,          // a regular file within the size cap (opened, for open())
    missing,     // nothing at the path (a dangling symlink included)
    notRegular,  // a FIFO, socket, device or folder
    tooLarge,    // larger than the cap
    unreadable,  // exists but cannot be examined or opened (`error` tells why)
};

struct Check {
    Status status = Status::missing;
    int error = 0;    // errno for `unreadable`
    qint64 size = 0;  // for `ok` and `tooLarge`
    explicit operator bool() const { return status == Status::ok; }
};

// Looks at the file the path names (through symlinks) without opening it.
Check inspect(const QString &path, qint64 maxBytes);

// Opens the path for reading into `file` only when it is a regular file of
// at most `maxBytes`. The open itself cannot block: it is non-blocking, and
// the type is checked on the opened descriptor, so a file swapped in between
// a look and the open is still caught.
Check open(QFile &file, const QString &path, qint64 maxBytes);

// Sets the path aside (AtomicFile::setAside) when something other than a
// regular file of at most `maxBytes` is there; a missing file is left alone.
// Returns the new name, empty when nothing was moved.
QString setAsideUnlessRegular(const QString &path, qint64 maxBytes);

// "not a regular file", "larger than N bytes", …: for log lines.
QString describe(const Check &check);

}  // namespace RegularFile
