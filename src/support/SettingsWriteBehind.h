#pragma once

#include "support/SerialQueue.h"

#include <QObject>
#include <QSettings>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// Writes a settings store's file on a worker thread instead of the main
// thread. A write of the file (lock file, whole-file rewrite, flush to disk)
// takes tens of milliseconds on a quiet machine and has taken most of a
// second on a busy one; the values themselves are in memory as soon as
// setValue() returns.
//
// A save() takes a copy of the store's values on the calling thread (memory
// only) and the worker writes it, under the file's lock, to a new file that
// then replaces the settings file. The worker never syncs a QSettings of the
// file itself: Qt keeps one in-memory state per file and process and holds
// its lock for the whole of a sync, so every read or write of a setting on
// the main thread would wait for the disk again. The store's pending changes
// stay pending in memory; the store writes them itself when it goes.
//
// Made by the store's owner and destroyed before the store: the destructor
// waits for the write under way, and the store's own last write then comes
// after it, so nothing is lost at quit. While it lives, the store's own
// deferred write (which QSettings runs on the next turn of the event loop
// after a change) is taken over: every writer of that store calls save()
// after its setValue(), or sync() for a value that must be on disk before
// it goes on. Writes start at once, so a crash right after a change finds it
// on disk unless it comes within the write; changes made while a write runs
// share the next. Main thread (the store's thread) only.
class SettingsWriteBehind : public QObject {
    Q_OBJECT

public:
    explicit SettingsWriteBehind(QSettings &store);
    ~SettingsWriteBehind() override;

    // Writes `store`'s values to its file soon, on the worker, when the
    // store has a write-behind; at once on the calling thread otherwise.
    static void save(QSettings &store);
    // The store's write-behind, if it has one.
    static SettingsWriteBehind *of(QSettings &store);

    // Waits for the write under way, then syncs the store on the calling
    // thread: everything is on disk when this returns.
    void flush();
    // Waits for the writes asked for so far, without writing on the calling
    // thread: the file then holds every change saved before the call.
    void waitForWrites() { m_queue.drain(); }
    // Files written by the worker so far (tests, diagnostics).
    int writes() const { return m_writes.load(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Values = std::vector<std::pair<QString, QVariant>>;

    void schedule();
    // On the worker: `values` become the settings file.
    void write(const Values &values);

    QSettings &m_store;
    const QString m_fileName;
    const QSettings::Format m_format;
    std::mutex m_mutex;
    // The newest copy not yet taken by the worker; set while a write is queued.
    std::optional<Values> m_latest;
    std::atomic<int> m_writes{0};
    quint64 m_sequence = 0;  // the worker's
    SerialQueue m_queue{QStringLiteral("com.quibra.settings.write")};
};
