#pragma once

#include <QString>
#include <QStringList>

// Takes that the application left unfinished (it ended mid-take) wait in
// their save folder as hidden fragmented files, ".<name>.recording"
// (RecordingEngine::fragmentPath). Their sound and picture up to the last
// fragment are good; this turns each into the file the take would have
// given, so nothing recorded is lost.
namespace RecordingRecovery {

// Finishes every leftover fragment in `folder` into "<name>" beside it (or
// "<stem> (recovered).mp4" when that name is taken) and deletes fragments
// with nothing playable in them. Returns the recovered files. Call it
// only when no take writes into the folder.
QStringList finishLeftovers(const QString &folder);

}  // namespace RecordingRecovery
