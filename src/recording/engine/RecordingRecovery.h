#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Takes that the application left unfinished (it ended mid-take) wait in
// their save folder as hidden fragmented files, ".<name>.recording"
// (RecordingEngine::fragmentPath). Their sound and picture up to the last
// fragment are good; this turns each into the file the take would have
// given, so nothing recorded is lost.
namespace RecordingRecovery {

// One unfinished take and the file it becomes.
struct Leftover {
    QString fragment;
    QString output;
};

// The unfinished takes in `folder`, each with its file: "<name>" beside it,
// or "<stem> (recovered).mp4" when that name is taken (none when both
// are). Only lists the folder, so it is quick.
QList<Leftover> listLeftovers(const QString &folder);

// Finishes one take (a rewrite of the whole file: slow, for a worker) and
// returns its file, or deletes a fragment with nothing playable in it and
// returns none.
std::optional<QString> finishLeftover(const Leftover &leftover);

// Both of the above for every take in `folder`: returns the recovered
// files. Call it only when no take writes into the folder.
QStringList finishLeftovers(const QString &folder);

}  // namespace RecordingRecovery
