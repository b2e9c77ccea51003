#pragma once

#include "recording/engine/AudioMix.h"
#include "recording/session/RecordingScope.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class DiskGuard;
class RecorderChoices;
class RecorderState;
class RecordingOverlays;
class SettingsModel;
class TakeEngine;
class TakeHandoff;
class TakeSurroundings;
class UserNotifier;
struct EngineError;
struct RecordingStartReport;
struct TakeTarget;

// One take from the moment its start is asked of the engine until its file
// is handed on: the take's record (file, size, title, scope), the running
// state (the one-second tick, pause with its debounce, a runtime failure),
// the stop (also one pressed while the take was still starting) and the
// finished file's way to TakeHandoff, or into the vault at once when the
// application quits. Main thread only.
class TakeSession : public QObject {
    Q_OBJECT
public:
    // A take as it was asked for; its values hold even if the choices change.
    struct Take {
        QString resolution;
        int fps = 0;
        std::optional<QString> title;
        RecordingScope scope = RecordingScope::screen;
        std::optional<QRect> windowFrame;  // of a window take, once its target is known
        QString microphoneLabel;           // the chosen microphone's name for people
    };
    struct Services {
        RecorderState &state;
        const RecorderChoices &choices;
        SettingsModel &settings;
        UserNotifier &notifier;
        TakeEngine &engine;
        RecordingOverlays &overlays;
        TakeSurroundings &surroundings;
        DiskGuard &diskGuard;
        TakeHandoff &handoff;
    };
    // Empty hooks: no panel to close; the process's own monotonic clock.
    struct Hooks {
        std::function<void()> closeRecorderPanel;
        std::function<qint64()> nowMs;
    };

    static constexpr double kPauseDebounceSeconds = 0.35;

    // `tickMs` 0: the owner drives tick().
    TakeSession(Services services, Hooks hooks, int tickMs, QObject *parent = nullptr);

    // A take is being started into `outputFile`.
    void prepare(Take take, const QString &outputFile);
    // The chosen window as it was found at the start.
    void noteWindowFrame(const QRect &frame);
    // The start failed: the take is forgotten.
    void abandon();
    // The engine runs: the take is recording from now on.
    void started(const RecordingStartReport &report, const TakeTarget &target);
    // A sound source of the running take went away: the user is told once.
    void soundSourceLost(AudioMix::Source source);
    // The engine failed while the take ran: stopped, saving what it can.
    void runtimeFailure(const EngineError &error);

    void tick();
    void togglePause();
    // Ends the running take; pressed while it starts, once it runs.
    void stop();
    // See RecorderManager::finishForQuit.
    void finishForQuit(int timeoutMs);

    bool isStopping() const { return m_stopping; }
    const std::optional<QString> &outputFile() const { return m_outputFile; }
    // The monitor a running take depends on; none for a window take.
    const std::optional<QString> &recordingDisplayID() const { return m_recordingDisplayID; }
    // See RecorderManager::recordedWindowFrame.
    std::optional<QRect> recordedWindowFrame() const;

private:
    void stopped(const std::optional<EngineError> &error, const Take &take, int duration);
    void stopIfDiskIsFull();
    qint64 nowMs() const;

    Services m_s;
    Hooks m_hooks;
    int m_tickMs;
    QTimer m_tick;
    std::optional<Take> m_take;
    std::optional<QString> m_outputFile;
    std::optional<QString> m_recordingDisplayID;
    std::optional<qint64> m_lastPauseToggle;
    bool m_stopAfterStart = false;  // stop was pressed while the take was starting
    bool m_stopping = false;        // the engine is finishing the file
    bool m_quitting = false;
    int m_takeNumber = 0;  // counts started takes
};
