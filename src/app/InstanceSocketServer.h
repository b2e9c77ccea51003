#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// The listening end of the instance's local socket, on plain system calls
// and Qt Core's socket notifier: the instance opens it at start, and Qt's
// local sockets would bring Qt Network, and the Kerberos and proxy libraries
// it links, into every start for one socket.
//
// Each connection sends one line; `answer` gets it and says what is written
// back before the connection closes. A connection that sends no whole line
// within the timeout, or more than `maxLineLength` bytes without one, is
// closed unanswered. Main thread.
class InstanceSocketServer : public QObject {
    Q_OBJECT
public:
    enum class Listen { listening, inUse, failed };

    using Answer = std::function<QByteArray(const QByteArray &line)>;

    InstanceSocketServer(qint64 maxLineLength, int timeoutMs, Answer answer, QObject *parent = nullptr);
    ~InstanceSocketServer() override;

    // Binds `path` and listens. `inUse` when the path exists (a running
    // instance's socket, or one a crash left); `error` says why on `failed`.
    Listen listen(const QString &path, QString *error);
    // Stops listening and removes the socket file.
    void close();

private:
    class Connection;
    void acceptPending();

    qint64 m_maxLineLength;
    int m_timeoutMs;
    Answer m_answer;
    QByteArray m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
