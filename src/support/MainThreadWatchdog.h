#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>

// Watches the thread it is made on (the main thread) from a thread of its
// own and reports every stretch longer than a threshold in which that thread
// did not get back to its event loop, with the stack it was stuck in.
//
// A timer on the watched thread records a beat every few milliseconds. The
// watching thread looks at the last beat; once it is older than the
// threshold it interrupts the watched thread with a signal whose handler
// copies the return addresses of its stack, and when beats come again it
// reports the stall's whole length with that stack. Debug builds run it for
// the whole app (see enabledHere()); the report goes to the log.
class MainThreadWatchdog : public QObject {
    Q_OBJECT
public:
    struct Stall {
        // How long the thread did not answer, in milliseconds.
        qint64 ms = 0;
        // The stack while it was stuck, innermost frame first, symbolised
        // where the binary exports names ("binary(function+0x1f)").
        QStringList stack;
        // A longer stall is looked at again every threshold's length (up to
        // kMaxLaterLooks times): where it was then, counted from its start,
        // so a stall that moved on from where it began shows where its time
        // went.
        struct Look {
            qint64 atMs = 0;
            QStringList stack;
        };
        QList<Look> laterLooks;
        // Where the thread's time went over about the same stretch, from the
        // kernel's scheduler accounting: running on a CPU, ready but waiting
        // for one (a busy machine, not this program), and neither (asleep:
        // waiting for a lock, a reply, the disk). -1 where the system keeps
        // no such accounting.
        qint64 onCpuMs = -1;
        qint64 waitingForCpuMs = -1;
        qint64 blockedMs = -1;
    };
    using Report = std::function<void(const Stall &)>;

    static constexpr int kDefaultThresholdMs = 250;
    static constexpr int kMaxLaterLooks = 7;

    // `report` runs on the watched thread once the stall is over.
    explicit MainThreadWatchdog(Report report, int thresholdMs = kDefaultThresholdMs, QObject *parent = nullptr);
    ~MainThreadWatchdog() override;
    MainThreadWatchdog(const MainThreadWatchdog &) = delete;
    MainThreadWatchdog &operator=(const MainThreadWatchdog &) = delete;

    // Whether the app watches its main thread: in debug builds, unless
    // QUIBRA_STALL_WATCHDOG=0; in other builds when QUIBRA_STALL_WATCHDOG=1.
    static bool enabledHere();
    // The threshold the app and test runs use: QUIBRA_STALL_MS when it holds
    // a whole number of milliseconds from 20 up (to look for shorter
    // stalls), else kDefaultThresholdMs.
    static int thresholdHere();
    // The stall as one log message: "main thread stall — 612ms", where its
    // time went ("on a CPU 40ms, waiting for a CPU 500ms, blocked 72ms")
    // and the stack, one frame a line; then each later look's stack under
    // "  at 500ms:".
    static QString logText(const Stall &stall);

private:
    // The watched thread's scheduler times so far, in nanoseconds, taken at
    // `atNs` on the steady clock.
    struct SchedulerTimes {
        qint64 atNs = 0;
        qint64 onCpuNs = 0;
        qint64 waitingNs = 0;
    };
    std::optional<SchedulerTimes> schedulerTimes() const;
    void splitTime(Stall &stall, const std::optional<SchedulerTimes> &from) const;
    void beat();
    void watch();
    QStringList sampleStack();

    using Clock = std::chrono::steady_clock;
    Report m_report;
    const std::chrono::milliseconds m_threshold;
    QTimer m_beats;
    // Nanoseconds of the steady clock at the last beat.
    std::atomic<qint64> m_lastBeat;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    pthread_t m_watched;
    // /proc/thread-self/schedstat of the watched thread, kept open; -1 when
    // it can't be read.
    int m_schedstat = -1;
    std::thread m_watcher;
};
