#include "app/InstanceSocketClient.h"

#include "app/InstanceWire.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Closes the descriptor when the call ends, however it ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Waits for `events` on `fd` until the deadline: false on timeout or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

}  // namespace

InstanceSocketClient::InstanceSocketClient(std::string socketPath, int timeoutMs)
    : m_path(std::move(socketPath)), m_timeoutMs(timeoutMs) {}

InstanceSocketClient::Outcome InstanceSocketClient::forward(const std::string &line, std::string *error) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_path.empty() || m_path.size() >= sizeof address.sun_path) return Outcome::noInstance;
    std::memcpy(address.sun_path, m_path.data(), m_path.size());

    const Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (socket.fd < 0) return Outcome::noInstance;
    // A missing file means no instance; a file nobody listens on was left
    // by a crash (refused). Either way the caller starts one.
    if (::connect(socket.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return Outcome::noInstance;

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    const auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return Outcome::refused;
    };
    // Only an instance of this user's hears the request (it may carry a
    // sign-in token): a listener of anyone else's is refused unasked.
    if (!InstanceWire::peerIsSameUser(socket.fd)) return fail("the socket belongs to another user");
    for (size_t sent = 0; sent < line.size();) {
        if (!waitFor(socket.fd, POLLOUT, deadline)) return fail("the request timed out");
        const ssize_t n = ::send(socket.fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) return fail(std::strerror(errno));
        if (n > 0) sent += size_t(n);
    }
    // The instance answers as soon as it has read the request: one line.
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        if (!waitFor(socket.fd, POLLIN, deadline)) return fail("no answer from the running instance");
        char buffer[64];
        const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return fail(std::strerror(errno));
        }
        answer.append(buffer, size_t(n));
        if (answer.size() > 64) break;
    }
    if (!InstanceWire::isAccepted(answer)) return fail("the running instance refused the request");
    return Outcome::forwarded;
}
