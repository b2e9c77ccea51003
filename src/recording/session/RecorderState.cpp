/*
 * Keeps the recorder's published state and hands images to the editor. The setters share one
 * helper that stores a value and signals only when it differs. The operations that end a trim drop
 * the pending take and then close the trim session through its setter. Pausing, stopping and
 * re-trimming need an engine, so here they only write a log line.
 */
#include "recording/session/RecorderState.h"

#include "support/AppLog.h"

namespace {
// The field is stored before the signal goes out, so a slot that reads the getter sees the new
// value. Setting an equal value is silent, which also ends loops between a setter and its own
// slot.
template <typename T, typename Signal>
void assign(RecorderState *self, T &field, T value, Signal signal) {
    if (field == value) return;
    field = value;
    (self->*signal)();
}
}  // namespace

void RecorderState::setRecording(bool value) {
    assign(this, m_isRecording, value, &RecorderState::isRecordingChanged);
}
void RecorderState::setStartingRecording(bool value) {
    assign(this, m_isStartingRecording, value, &RecorderState::isStartingRecordingChanged);
}

void RecorderState::setAwaitingDesktop(bool value) {
    assign(this, m_isAwaitingDesktop, value, &RecorderState::isAwaitingDesktopChanged);
}
void RecorderState::setPaused(bool value) {
    assign(this, m_isPaused, value, &RecorderState::isPausedChanged);
}
void RecorderState::setRecordingTime(double seconds) {
    assign(this, m_recordingTime, seconds, &RecorderState::recordingTimeChanged);
}
void RecorderState::setTrimOpen(bool value) {
    assign(this, m_isTrimOpen, value, &RecorderState::isTrimOpenChanged);
}
void RecorderState::setRecorderOpen(bool value) {
    assign(this, m_isRecorderOpen, value, &RecorderState::isRecorderOpenChanged);
}
void RecorderState::setEditorOpen(bool value) {
    assign(this, m_isEditorOpen, value, &RecorderState::isEditorOpenChanged);
}

QString RecorderState::recordingTimeFormatted() const {
    // The fraction is cut off, not rounded: 65.9 gives "01:05". Two digits are a minimum, so 6000
    // seconds give "100:00".
    const auto seconds = qint64(m_recordingTime);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void RecorderState::useFullRecording() {
    // Cleared before the trim flag changes, so slots of isTrimOpenChanged already find no pending
    // take.
    m_pendingRecording.reset();
    setTrimOpen(false);
}

void RecorderState::commitTrim(const QString &, int) {
    m_pendingRecording.reset();
    setTrimOpen(false);
}

void RecorderState::discardRecording() {
    m_pendingRecording.reset();
    setTrimOpen(false);
}

void RecorderState::beginReTrim(const CaptureHistoryRecord &) {
    logg(LogArea::recorder, QStringLiteral("re-trim — not available in this session"));
}

void RecorderState::openEditor(const QImage &image, bool isScrollSnip, const std::optional<QUuid> &recordID,
                               const std::optional<EditorEdits> &edits) {
    logg(LogArea::editor,
         QStringLiteral("openEditor %1pt, scrollSnip=%2, record=%3, edits=%4")
             .arg(logDescription(image.deviceIndependentSize()),
                  isScrollSnip ? QStringLiteral("true") : QStringLiteral("false"),
                  recordID ? recordID->toString(QUuid::WithoutBraces).left(8).toUpper() : QStringLiteral("none"))
             .arg(edits ? edits->annotations.size() : 0));
    // These fields have no change signals of their own. They must all be set before
    // editorSessionChanged, or a slot would read a mix of the old and new sessions.
    currentImage = image;
    currentImageIsScrollSnip = isScrollSnip;
    currentRecordID = recordID;
    currentEdits = edits;
    ++m_editorSession;
    Q_EMIT editorSessionChanged();
    // Emits nothing when the editor is already open; editorSessionChanged is then the only sign of
    // the new image.
    setEditorOpen(true);
}

void RecorderState::togglePause() {
    logg(LogArea::recorder, QStringLiteral("pause or resume recording — not available in this session"));
}

void RecorderState::stopRecording() {
    logg(LogArea::recorder, QStringLiteral("stop recording — not available in this session"));
}
