/*
 * Carries signals from the handler to the event loop through a socket pair: the handler writes the
 * signal's number as one byte, and a notifier on the other end emits it.
 */
#include "platform/desktop/TerminationSignalWatcher.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};
// Global because a signal handler gets no object pointer; -1 means no watcher is active.
int g_pipe[2] = {-1, -1};

void onSignal(int signalNumber) {
    // The handler can interrupt code that is about to check errno, so the value is put back.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject *parent) : QObject(parent) {
    if (g_pipe[0] >= 0) return;  // another watcher has them
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignal);
    // Installed last, once the pair and its reader exist.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignalWatcher::~TerminationSignalWatcher() {
    if (!m_notifier) return;
    // Default actions return first, so the handler can't write to a closed descriptor.
    for (const int signalNumber : kSignals) ::signal(signalNumber, SIG_DFL);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void TerminationSignalWatcher::readSignal() {
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) Q_EMIT terminationRequested(byte);
}
