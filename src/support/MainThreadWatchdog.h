#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
    };
    using Report = std::function<void(const Stall &)>;

    static constexpr int kDefaultThresholdMs = 250;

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
    // The stall as one log message: "main thread stall — 612ms" and the
    // stack, one frame a line.
    static QString logText(const Stall &stall);

private:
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
    std::thread m_watcher;
};
