#include "app/InstanceSocketClient.h"

#include "app/InstanceSocketProtocol.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Closes the descriptor when the call ends, however it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Waits for `events` on `fd` until the deadline: false on timeout or error.
bool waitFor(int fd, short events, const QElapsedTimer &since, int timeoutMs) {
    for (;;) {
        const qint64 left = timeoutMs - since.elapsed();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

InstanceSocketClient::InstanceSocketClient(QString socketPath, int timeoutMs)
    : m_path(std::move(socketPath)), m_timeoutMs(timeoutMs) {}

InstanceSocketClient::Outcome InstanceSocketClient::forward(const InstanceRequest &request, QString *error) const {
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) return Outcome::noInstance;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return Outcome::noInstance;
    // A missing file means no instance; a file nobody listens on was left
    // by a crash (refused). Either way the caller starts one.
    if (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return Outcome::noInstance;

    QElapsedTimer since;
    since.start();
    const auto fail = [error](const QString &why) {
        if (error) *error = why;
        return Outcome::refused;
    };
    const QByteArray line = InstanceSocketProtocol::encode(request);
    for (qsizetype sent = 0; sent < line.size();) {
        if (!waitFor(socket.fd, POLLOUT, since, m_timeoutMs)) return fail(QStringLiteral("the request timed out"));
        const ssize_t n = ::send(socket.fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return fail(QString::fromLocal8Bit(std::strerror(errno)));
        if (n > 0) sent += n;
    }
    // The instance answers as soon as it has read the request: one line.
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!waitFor(socket.fd, POLLIN, since, m_timeoutMs))
            return fail(QStringLiteral("no answer from the running instance"));
        char buffer[64];
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        answer.append(buffer, n);
        if (answer.size() > 64) break;
    }
    if (answer.left(answer.indexOf('\n')).trimmed() != "ok")
        return fail(QStringLiteral("the running instance refused the request"));
    return Outcome::forwarded;
}
