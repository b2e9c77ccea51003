#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "editor/model/EditorEdits.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// A finished take waiting for the trim window.
struct PendingRecording {
    QString url;
    QString resolution;
    int fps = 0;
    int duration = 0;  // whole seconds
};

// The recorder's published state that the shell reads and the editor session
// it hands to the editor window. RecorderManager drives the recording fields
// and overrides the operations; on its own this is the recorder at rest.
class RecorderState : public QObject {
    Q_OBJECT
public:
    explicit RecorderState(QObject *parent = nullptr) : QObject(parent) {}

    bool isRecording() const { return m_isRecording; }
    // A start is between its request to the engine and the engine's answer.
    bool isStartingRecording() const { return m_isStartingRecording; }
    // A start waits on the desktop to share the screen (a portal's
    // dialog, or a slow or silent portal).
    bool isAwaitingDesktop() const { return m_isAwaitingDesktop; }
    bool isPaused() const { return m_isPaused; }
    double recordingTime() const { return m_recordingTime; }
    bool isTrimOpen() const { return m_isTrimOpen; }
    bool isRecorderOpen() const { return m_isRecorderOpen; }
    const std::optional<PendingRecording> &pendingRecording() const { return m_pendingRecording; }

    // "%02d:%02d" of whole minutes and seconds; minutes are not wrapped into hours.
    QString recordingTimeFormatted() const;

    void setRecording(bool value);
    void setStartingRecording(bool value);
    void setAwaitingDesktop(bool value);
    void setPaused(bool value);
    void setRecordingTime(double seconds);
    void setTrimOpen(bool value);
    void setRecorderOpen(bool value);
    void setPendingRecording(std::optional<PendingRecording> value) { m_pendingRecording = std::move(value); }

    // Editor session: what the editor window shows.
    QImage currentImage;
    bool currentImageIsScrollSnip = false;
    std::optional<QUuid> currentRecordID;
    std::optional<EditorEdits> currentEdits;
    bool isEditorOpen() const { return m_isEditorOpen; }
    void setEditorOpen(bool value);
    // Counts the hand-offs: the editor window starts a new session whenever
    // it changes, even for the same image.
    quint64 editorSession() const { return m_editorSession; }

    // Hands an image to the editor: logs the hand-off, then sets the session
    // fields, counts a new session and marks the editor open. Shows no window.
    void openEditor(const QImage &image, bool isScrollSnip, const std::optional<QUuid> &recordID,
                    const std::optional<EditorEdits> &edits);

    // Pauses or resumes the running take. The recording engine overrides
    // these; at rest nothing records, so they only say they are missing.
    virtual void togglePause();
    // Stops the running take, which then goes to the trim window or the
    // post-recording action.
    virtual void stopRecording();

    // Asked before the user closes the editor or trim window; absent means
    // the window may close. Installed by the window's content.
    std::function<bool()> editorShouldClose;
    std::function<bool()> trimShouldClose;

    // Keeps the pending take untrimmed: clears the pending take and closes
    // the trim session. The engine finalises the take itself.
    virtual void useFullRecording();
    // The trim editor saved its result into `finalURL` (`duration` whole seconds).
    virtual void commitTrim(const QString &finalURL, int duration);
    // The trim editor threw the take away (a new take's file is deleted) or
    // cancelled a re-trim (the vault's video stays as it was).
    virtual void discardRecording();
    // The trim window is re-trimming a video of the vault, not a new take.
    virtual bool isReTrimming() const { return false; }
    // Opens the trim window for a video of the vault.
    virtual void beginReTrim(const CaptureHistoryRecord &record);
    // Refreshes the lists of displays, windows and devices before the
    // recorder panel shows.
    virtual void refreshDevices() {}

Q_SIGNALS:
    void isRecordingChanged();
    void isStartingRecordingChanged();
    void isAwaitingDesktopChanged();
    void isPausedChanged();
    void recordingTimeChanged();
    void isTrimOpenChanged();
    void isRecorderOpenChanged();
    void isEditorOpenChanged();
    void editorSessionChanged();

private:
    bool m_isRecording = false;
    bool m_isStartingRecording = false;
    bool m_isAwaitingDesktop = false;
    bool m_isPaused = false;
    double m_recordingTime = 0;
    bool m_isTrimOpen = false;
    bool m_isRecorderOpen = false;
    bool m_isEditorOpen = false;
    quint64 m_editorSession = 0;
    std::optional<PendingRecording> m_pendingRecording;
};
