/*
 * Listens on a local socket and answers one request line per connection, driven by the event loop
 * without blocking it. listen() sets up the descriptor and its notifier, acceptPending() turns
 * each waiting client of the same user into a Connection, and that object collects bytes until a
 * newline, passes the line to the answer callback, sends the reply and deletes itself. Connections
 * are children of the server, so they end with it at the latest.
 */
#include "app/InstanceSocketServer.h"

#include "app/InstanceWire.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// One accepted connection: reads its line as it arrives, answers once and
// closes. Owned by the server; deletes itself when done.
class InstanceSocketServer::Connection : public QObject {
public:
    Connection(int fd, InstanceSocketServer *server)
        : QObject(server), m_fd(fd), m_server(server), m_notifier(fd, QSocketNotifier::Read, this) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Connection::readAvailable);
        // The time runs from the accept and is not extended by arriving bytes, so a client that
        // trickles data is still cut off.
        QTimer::singleShot(server->m_timeoutMs, this, &Connection::finish);
    }
    ~Connection() override { ::close(m_fd); }

private:
    void readAvailable() {
        char buffer[4096];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // Zero means the client closed its end before a whole line came; a negative count here is
        // a real error.
        if (n <= 0) return finish();
        m_line.append(buffer, n);
        const qsizetype end = m_line.indexOf('\n');
        if (end < 0) {
            if (m_line.size() > m_server->m_maxLineLength) finish();
            return;
        }
        // The newline counts towards the limit: with a limit of 4352, a line of 4351 bytes plus
        // its newline is still answered.
        if (end + 1 > m_server->m_maxLineLength) return finish();
        // From here on, further bytes from the client no longer wake this object; only the first
        // line is answered.
        m_notifier.setEnabled(false);
        // The answer is a few bytes into an empty socket buffer: one send.
        const QByteArray answer = m_server->m_answer(m_line.left(end + 1));
        ::send(m_fd, answer.constData(), size_t(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        finish();
    }
    // May run twice, from the timer and after an answer; a repeated deleteLater() does no harm.
    void finish() {
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    InstanceSocketServer *m_server;
    QSocketNotifier m_notifier;
    QByteArray m_line;
};

InstanceSocketServer::InstanceSocketServer(qint64 maxLineLength, int timeoutMs, Answer answer, QObject *parent)
    : QObject(parent), m_maxLineLength(maxLineLength), m_timeoutMs(timeoutMs), m_answer(std::move(answer)) {}

InstanceSocketServer::~InstanceSocketServer() {
    close();
}

void InstanceSocketServer::close() {
    if (m_fd < 0) return;
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number. Setting m_fd to -1 below makes a second call return at once.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_path.constData());
}

InstanceSocketServer::Listen InstanceSocketServer::listen(const QString &path, QString *error) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return Listen::failed;
    };
    // The name must leave room for the terminating zero: with Linux's 108-byte sun_path, 107 bytes
    // fit and 108 are refused.
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path) return fail(QStringLiteral("path too long"));
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
    // bind() fails while the path exists, so two launches never both listen.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // Saved first, because close() may overwrite errno.
        const int bindError = errno;
        ::close(fd);
        if (bindError == EADDRINUSE) return Listen::inUse;
        return fail(QString::fromLocal8Bit(std::strerror(bindError)));
    }
    if (::listen(fd, 16) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(name.constData());
        return fail(why);
    }
    // The members are set only after every step succeeded. After a failed or inUse result on a
    // fresh server, close() therefore has nothing to do and leaves another instance's socket file
    // alone.
    m_fd = fd;
    m_path = name;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceSocketServer::acceptPending);
    return Listen::listening;
}

void InstanceSocketServer::acceptPending() {
    for (;;) {
        // One wake-up may stand for several clients, so the loop drains the queue. The listening
        // socket is non-blocking, which lets the last call return instead of holding the main
        // thread.
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: none left; anything else waits for the next wake-up
        }
        // Requests come from this user's launches only: another user who
        // reached the socket is closed on unheard.
        if (!InstanceWire::peerIsSameUser(fd)) {
            ::close(fd);
            continue;
        }
        new Connection(fd, this);
    }
}
