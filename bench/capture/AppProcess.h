#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// The whole application as a user runs it, for capture figures taken from
// outside: a `quibra` process on the current display and session bus, with
// home, config and data folders of its own, and the client commands
// (`quibra --action NAME`) that reach it. With a bus of its own (a private
// session bus and runtime folder), two builds' instances run side by side,
// each the single instance of its own session.
class AppProcess {
public:
    enum class Bus { shared, own };
    explicit AppProcess(QString binary, Bus bus = Bus::shared);
    ~AppProcess();

    // Starts the application and waits until its bus name is owned and it
    // has gone idle (no CPU used for `quietMs`), up to `timeoutMs`.
    bool start(int timeoutMs = 20000, int quietMs = 300);
    // Ends it (SIGTERM, then SIGKILL) and waits.
    void stop();
    bool running() const { return m_app.state() == QProcess::Running; }
    qint64 pid() const { return m_app.processId(); }
    // Waits until the application has used no CPU for `quietMs`.
    bool waitIdle(int timeoutMs, int quietMs);

    // Starts `quibra --action NAME` (a client that forwards to the running
    // instance, or starts one when none runs); returns at once.
    void startAction(QProcess &client, const QString &action) const;

    // The folder the application writes captures into when it does not
    // save them to a folder of the user's (the vault's own storage).
    QString captureFolder() const;
    // Waits (without running any event loop of ours) for a complete PNG in
    // the capture folder that was not there at the last call; its path, or
    // nullopt after `timeoutMs`.
    std::optional<QString> waitNewCapture(int timeoutMs = 10000);
    // Takes the folder's current files as seen.
    void markSeen();

    // One `quibra --action NAME` timed from the client's start to a new
    // complete capture on disk: the capture (nullopt when none came), the
    // milliseconds it took, whether the client exited 0, and the CPU the
    // application used in that time (clock ticks: see cpuTicks()).
    struct TimedCapture {
        std::optional<QString> file;
        double ms = 0;
        bool clientOk = false;
        long long cpuTicks = -1;
    };
    TimedCapture timedAction(const QString &action);

    // Waits until the work that follows a capture is over, so the next
    // contestant does not run beside it: the vault's text recognition has
    // logged its result ("… record ID: N lines in Mms") for `captures`
    // captures in all since the start, and then the process used no CPU for
    // 300 ms (the card, the thumbnail). False after `timeoutMs`.
    bool waitFollowUpDone(int captures, int timeoutMs = 60000);

    QProcessEnvironment environment() const { return m_env; }
    // The lines of the application's log that hold `text`, oldest first.
    QStringList logLines(const QString &text) const;

private:
    // Whether this instance's bus name is owned on the bus it uses.
    bool nameOwned() const;

    QString m_binary;
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_bus;  // the private session bus, when it has one
    QString m_busAddress;
    QProcess m_app;
    QSet<QString> m_seen;
};

// utime + stime of a process, in clock ticks; -1 when it is gone.
long long cpuTicks(qint64 pid);
// Waits until the process has used no CPU for `quietMs`; false when it
// ended or `timeoutMs` passed first.
bool waitProcessIdle(qint64 pid, int timeoutMs, int quietMs = 300);
// Whether `name` is owned on the session bus now.
bool busNameOwned(const QString &name);
// Whether the bus name of the single instance is owned now.
bool instanceRunning();
// Whether the file at `path` holds a whole PNG (it ends with IEND).
bool completePng(const QString &path);
