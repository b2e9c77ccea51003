#pragma once

#include <QByteArray>
#include <QString>

#include "support/GatheredBytes.h"

// File writes that never leave a half-written file behind.
namespace AtomicFile {

struct Result {
    bool ok = false;
    int errorCode = 0;    // errno of the failing step, 0 on success
    QString description;  // user-readable reason on failure
    explicit operator bool() const { return ok; }
};

// Writes `data` to a fresh temporary file beside `path` (exclusive create,
// mode `mode`), syncs it, renames it over `path` and syncs the folder.
// Readers see the old or the new content, never a mixture.
Result write(const QString &path, const QByteArray &data, int mode = 0600);

// True for the name of write()'s temporary file: ".<name>.tmp-<suffix>".
bool isTemporaryName(const QString &fileName);

// Removes from `dir` (not below it) the temporary files a write() cut short
// by a crash or kill left behind: regular files of this user's with that
// name pattern and nothing else. Call it before this process writes there.
// Returns how many went.
int removeStaleTemporaries(const QString &dir);

// Creates `path` only if nothing exists there yet (O_EXCL), writes and syncs
// `data` (its ranges in order, gathered in one write). Fails with EEXIST when
// the name is taken, so two writers can never overwrite each other.
Result createExclusive(const QString &path, const GatheredBytes &data, int mode = 0600);
Result createExclusive(const QString &path, const QByteArray &data, int mode = 0600);

// Renames an unreadable file aside as "<name>.unreadable-<yyyyMMdd-HHmmss>"
// (with a counter when that exists too) so a later save does not overwrite
// it. Returns the new path, empty on failure.
QString setAside(const QString &path);

// Picks a name in `dir` for `base` + `extension` that nothing uses yet:
// "base.ext", then "base 2.ext", "base 3.ext", … The caller still creates
// the file with createExclusive() and retries on EEXIST.
QString uniquePath(const QString &dir, const QString &base, const QString &extension);

}  // namespace AtomicFile
