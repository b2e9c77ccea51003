/*
 * Finds hidden fragment files in a folder and rewrites each into a playable file. Listing picks an
 * output name that is free at that moment, and finishing hands the pair to Mp4Finisher, whose
 * outcome decides whether a file is reported.
 */
#include "recording/engine/RecordingRecovery.h"

#include "platform/media/Mp4Finisher.h"
#include "support/AppLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace RecordingRecovery {

QList<Leftover> listLeftovers(const QString &folder) {
    const QDir dir(folder);
    QList<Leftover> leftovers;
    const QStringList fragments =
        dir.entryList({QStringLiteral(".*.recording")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString &fragment : fragments) {
        // Drops the leading dot and the 10 characters of the suffix: ".clip.mp4.recording" has 19,
        // leaving the 8 of "clip.mp4". "..recording" leaves nothing and is skipped.
        const QString name = fragment.mid(1, fragment.size() - 1 - int(qstrlen(".recording")));
        if (name.isEmpty()) continue;
        QString output = dir.filePath(name);
        if (QFile::exists(output)) {
            const QFileInfo info(name);
            // "a.b.mp4" becomes "a.b (recovered).mp4". If that exists too, the fragment stays
            // where it is, unlisted.
            output = dir.filePath(QStringLiteral("%1 (recovered).%2").arg(info.completeBaseName(), info.suffix()));
            if (QFile::exists(output)) continue;
        }
        leftovers.append({dir.filePath(fragment), output});
    }
    return leftovers;
}

std::optional<QString> finishLeftover(const Leftover &leftover) {
    const Mp4Finisher::Outcome outcome = Mp4Finisher::finish(leftover.fragment, leftover.output);
    if (outcome.playable) {
        logg(LogArea::recorder, QStringLiteral("unfinished take recovered — %1 frames").arg(outcome.videoPackets));
        return leftover.output;
    }
    logg(LogArea::recorder, QStringLiteral("unfinished take discarded — %1")
                                .arg(safeLogDescription(outcome.error.domain, outcome.error.code)));
    return std::nullopt;
}

QStringList finishLeftovers(const QString &folder) {
    QStringList recovered;
    for (const Leftover &leftover : listLeftovers(folder)) {
        // An unplayable take adds nothing, and the loop goes on to the next.
        if (const std::optional<QString> file = finishLeftover(leftover)) recovered << *file;
    }
    return recovered;
}

}  // namespace RecordingRecovery
