#pragma once

#include <QString>

// Moves files to the desktop Trash (freedesktop.org layout) through
// QFile::moveToTrash, with the checks that Qt 6.4 lacks:
//  - a name too long for its ".trashinfo" entry made Qt loop forever, so
//    such a file is refused up front;
//  - when the home Trash cannot be set up, Qt moved the file into "files/"
//    under the working folder and reported success; that result is undone
//    (the file is moved back) and reported as a failure.
namespace TrashMover {

struct Result {
    bool ok = false;
    QString trashedPath;  // where the file went, on success
    QString errorDomain;  // "domain:code" for the log on failure
    int errorCode = 0;
    // The move failed because the file's folder (or the Trash) may not be
    // written: the user can mend that, unlike other failures.
    bool permissionDenied() const;
};

Result moveToTrash(const QString &path);

}  // namespace TrashMover
