#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP (the session ending) and SIGINT into a Qt signal on the
// thread that made the watcher, so the application runs its normal quit: the
// last log lines and index saves reach the disk. The handler only writes one
// byte to a pipe (all a signal handler may safely do); the event loop reads it.
// One watcher per process.
class TerminationSignalWatcher : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignalWatcher(QObject *parent = nullptr);
    ~TerminationSignalWatcher() override;  // gives the signals their default action back

    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
