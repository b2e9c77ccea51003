/*
 * Turns a written recording file into a vault record, either directly or after a pass through the
 * trim window. The take in that window lives in RecorderState as the pending recording, with
 * m_reTrimRecordID and m_pendingTitle beside it; a set id means the file already has a vault
 * record. takeFinished and beginReTrim fill these before the window opens, and commitTrim,
 * useFullRecording and discardRecording read them before endTrim clears them. New takes go through
 * save, which inserts the record first, then sends the notice and uploads if the settings ask for
 * it.
 */
#include "recording/session/TakeHandoff.h"

#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "platform/desktop/TrashMover.h"
#include "recording/session/TakeLibrary.h"
#include "support/AppLog.h"
#include "support/DurationText.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString TakeHandoff::savedBody(const QString &resolution, int duration, const QString &fileName) {
    // The three texts go in with one arg() call, so a file name that itself contains "%1" is not
    // substituted again.
    return QStringLiteral("%1 · %2 · Saved to %3").arg(resolution, DurationText::length(duration), fileName);
}

CaptureHistoryRecord TakeHandoff::makeRecord(const PendingRecording &take, const std::optional<QString> &title) {
    CaptureHistoryRecord record;
    record.id = QUuid::createUuid();
    record.kind = CaptureHistoryKind::video;
    // Auto marks a title that came with the take. Without one the file name stands in and the flag
    // stays false.
    record.titleIsAuto = title.has_value();
    record.title = title ? *title : QFileInfo(take.url).fileName();
    record.filePath = take.url;
    record.createdAt = QDateTime::currentDateTime();
    // A take recovered after a crash has no known length or frame rate.
    if (take.fps > 0) {
        record.duration = take.duration;
        record.resolution = take.resolution;
        record.fps = take.fps;
    }
    return record;
}

void TakeHandoff::takeFinished(const PendingRecording &take, const std::optional<QString> &title) {
    if (m_s.settings.postRecordingAction() != PostRecordingAction::trim) {
        finalize(take, title);
        return;
    }
    if (m_s.state.pendingRecording()) {
        // The trim window still holds another take: replacing it would
        // orphan that file and aim a later save at the wrong record.
        logg(LogArea::recorder, QStringLiteral("trim window busy — saving the new take untrimmed"));
        // The trim window and its pending take stay untouched on this path.
        finalize(take, title);
        return;
    }
    // A leftover id would make commitTrim treat this new take as a re-trim and never insert a
    // record for it.
    m_reTrimRecordID.reset();
    m_pendingTitle = title;
    // The take goes into the state before isTrimOpen turns true, because the shell opens the
    // window on that flag and the window needs a take to show.
    m_s.state.setPendingRecording(take);
    if (m_s.activate) m_s.activate();
    m_s.state.setTrimOpen(true);
}

// Skips the trim window whatever the settings say. TakeSession calls this directly when a take
// ends during quit.
void TakeHandoff::finalize(const PendingRecording &take, const std::optional<QString> &title) {
    save(take, title, QStringLiteral("Recording Saved"));
}

void TakeHandoff::adoptRecovered(const PendingRecording &take) {
    // With no title passed, the record is named after its file.
    const CaptureHistoryRecord record = save(take, std::nullopt, QStringLiteral("Recording Recovered"));
    // The review the settings ask for, over the record just saved: the take
    // survived one crash already and stays in the vault whatever happens in
    // the trim window (its Delete only closes it, as for any vault video).
    if (m_s.settings.postRecordingAction() == PostRecordingAction::trim) beginReTrim(record);
}

CaptureHistoryRecord TakeHandoff::save(const PendingRecording &take, const std::optional<QString> &title,
                                       const QString &notice) {
    CaptureHistoryRecord record = makeRecord(take, title);
    m_s.library.insert(record);
    m_s.notifier.send(notice, savedBody(take.resolution, take.duration, QFileInfo(take.url).fileName()),
                      m_s.settings.notificationSoundsEnabled(), false);
    if (m_s.settings.postRecordingAction() != PostRecordingAction::uploadToCloud) return record;
    // A key of nothing but spaces counts as no key. The upload is then skipped without a message,
    // while the record and the notice are already done.
    const QString key = m_s.settings.licenseKey().trimmed();
    if (key.isEmpty()) return record;
    m_s.library.upload(take.url, key, take.resolution, take.fps, take.duration);
    return record;
}

// Opens the trim window on a video that already has a vault record. Records of another kind, and
// those whose file is gone, are ignored silently.
void TakeHandoff::beginReTrim(const CaptureHistoryRecord &record) {
    if (record.kind != CaptureHistoryKind::video) return;
    if (!QFileInfo(record.filePath).isFile()) return;
    if (m_s.state.pendingRecording()) {
        // One trim at a time: the open one comes to the front unchanged.
        logg(LogArea::recorder, QStringLiteral("re-trim while a trim is open — showing the open one"));
        if (m_s.frontTrimWindow) m_s.frontTrimWindow();
        return;
    }
    // This id is what later tells the three ways out of the window that the file is already in the
    // vault.
    m_reTrimRecordID = record.id;
    PendingRecording pending;
    pending.url = record.filePath;
    // A recovered take's record may lack these values, so it opens as 1080p, 60 fps and length 0.
    pending.resolution = record.resolution.value_or(QStringLiteral("1080p"));
    pending.fps = int(record.fps.value_or(60));
    pending.duration = int(record.duration.value_or(0));
    m_s.state.setPendingRecording(pending);
    if (m_s.activate) m_s.activate();
    m_s.state.setTrimOpen(true);
}

// Clears the id, the title and the pending take together, so nothing of this trim leaks into the
// next one. Callers copy what they still need first.
void TakeHandoff::endTrim() {
    m_reTrimRecordID.reset();
    m_pendingTitle.reset();
    m_s.state.setPendingRecording(std::nullopt);
    m_s.state.setTrimOpen(false);
}

void TakeHandoff::commitTrim(const QString &finalURL, int duration) {
    const std::optional<PendingRecording> pending = m_s.state.pendingRecording();
    if (!pending) return;
    // Absolute paths are compared, so "clip.mp4" and "/takes/clip.mp4" match when the working
    // directory is /takes.
    if (QFileInfo(finalURL).absoluteFilePath() != QFileInfo(pending->url).absoluteFilePath()) {
        logg(LogArea::recorder, QStringLiteral("trim commit for another file — ignored"));
        return;
    }
    // Copied now because endTrim resets both members.
    const std::optional<QUuid> reTrim = m_reTrimRecordID;
    const std::optional<QString> title = m_pendingTitle;
    endTrim();
    if (reTrim) {
        // The record exists already and just gets its new length; going through finalize would
        // insert a second one and repeat the notice and the upload.
        m_s.library.applyTrim(*reTrim, duration);
        return;
    }
    // Resolution, frame rate and the rest carry over. A take of 120 seconds cut to 45 is saved
    // with a duration of 45.
    PendingRecording take = *pending;
    take.url = finalURL;
    take.duration = duration;
    finalize(take, title);
}

void TakeHandoff::useFullRecording() {
    const std::optional<PendingRecording> pending = m_s.state.pendingRecording();
    if (!pending) return;
    const bool reTrim = isReTrimming();
    const std::optional<QString> title = m_pendingTitle;
    endTrim();
    // Keeping the full length of a re-trimmed video changes nothing in the vault, so closing the
    // window is enough.
    if (!reTrim) finalize(*pending, title);
}

void TakeHandoff::discardRecording() {
    const std::optional<PendingRecording> pending = m_s.state.pendingRecording();
    // Must run before endTrim, which clears the id that isReTrimming looks at. A vault video's
    // file is never moved from here.
    if (pending && !isReTrimming()) moveTakeToTrash(pending->url);
    endTrim();
}

void TakeHandoff::moveTakeToTrash(const QString &file) {
    // One mis-click must not lose a take: it goes where the user can get it
    // back. When the Trash refuses it, it stays where it is.
    const QString name = QFileInfo(file).fileName();
    const TrashMover::Result result = TrashMover::moveToTrash(file);
    if (result.ok) {
        m_s.notifier.send(QStringLiteral("Recording Moved to Trash"), name, m_s.settings.notificationSoundsEnabled(),
                          false);
        return;
    }
    // discardRecording still closes the trim window after this, and no vault record is made, so
    // the notice is what tells the user where the file is.
    logg(LogArea::recorder, "move to Trash failed — " + safeLogDescription(result.errorDomain, result.errorCode));
    m_s.notifier.send(QStringLiteral("Couldn't Move to Trash"),
                      name + QStringLiteral(" stayed in its folder. Check the file permissions and try again."),
                      m_s.settings.notificationSoundsEnabled(), true);
}
