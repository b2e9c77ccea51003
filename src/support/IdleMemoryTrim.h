#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Gives the heap memory that work freed back to the system once the app has
// gone quiet after it.
//
// A take, a snip or an edit is followed by work on other threads (the
// trim window's frames, thumbnails, text recognition, the vault's player),
// and each thread that allocates keeps an arena of the C library's
// allocator. What those threads free stays resident in their arenas, so
// without a trim the app's memory grows take by take (tens of MiB each).
// workDone() (re)starts a quiet period; when it ends the memory is trimmed,
// and once more after the idle worker threads have ended (the queues' and
// pools' threads end 10 s after their last job), which frees what they
// held, such as a text-recognition model. That late trim also gives back the
// pages of the app's own code that are mapped but not running
// (ResidentCodePages); so does the first quiet after launch (launchDone()),
// as start-up runs much code once. After a longer quiet the scratch blocks kept warm
// for a burst of captures (WarmBlocks) go too, and the memory once more.
class IdleMemoryTrim : public QObject {
    Q_OBJECT

public:
    using Trim = std::function<void()>;
    static constexpr int kQuietMs = 3000;
    static constexpr int kLateMs = 35000;
    static constexpr int kWarmMs = 65000;

    // `trim` defaults to the C library's trim, run on a worker thread (it
    // walks every arena, which can take some milliseconds); `settledTrim`,
    // the late one and the one after launch, to trimSettled() there. A given
    // `trim` stands for both unless `settledTrim` is given too.
    explicit IdleMemoryTrim(QObject *parent = nullptr, Trim trim = {}, int quietMs = kQuietMs, int lateMs = kLateMs,
                            int warmMs = kWarmMs, Trim settledTrim = {});

    void workDone();
    // Start-up is through: the quiet after it ends with the settled trim.
    void launchDone();

    // The C library's trim of every arena, where there is one.
    static void trimNow();
    // trimNow(), and the pages of the app's own code mapped but not running.
    static void trimSettled();
    // The warm scratch blocks unused for a while, then trimNow().
    static void releaseWarmAndTrim();

private:
    Trim m_trim;
    Trim m_settledTrim;
    bool m_launching = false;
    QTimer m_quiet;
    QTimer m_late;
    QTimer m_warm;
};
