#include "support/MainThreadWatchdog.h"

#include <QMetaObject>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <cxxabi.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kBeatMs = 20;
constexpr int kMaxFrames = 48;

// What the signal handler fills in: one sample at a time (the watchdog
// holds `sampling` while it asks for one).
struct StackSample {
    void *frames[kMaxFrames];
    std::atomic<int> count{0};
    sem_t done;
};
StackSample g_sample;
std::mutex g_sampling;
std::once_flag g_installed;

int sampleSignal() {
    return SIGRTMIN + 5;
}

// Runs on the stuck thread. backtrace() is safe here once libgcc's unwinder
// is loaded, which the watchdog does before any signal is sent.
void onSampleSignal(int) {
    const int saved = errno;
    g_sample.count.store(backtrace(g_sample.frames, kMaxFrames), std::memory_order_release);
    sem_post(&g_sample.done);
    errno = saved;
}

void installHandler() {
    std::call_once(g_installed, [] {
        sem_init(&g_sample.done, 0, 0);
        void *warm[2];
        backtrace(warm, 2);  // loads the unwinder outside the handler
        struct sigaction action {};
        action.sa_handler = onSampleSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(sampleSignal(), &action, nullptr);
    });
}

// "binary(_ZN3Foo3barEv+0x1f) [0x…]" with the name demangled.
QString frameText(const char *symbol) {
    QString text = QString::fromLocal8Bit(symbol);
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), open);
    if (open < 0 || plus <= open + 1) return text;
    const QByteArray mangled = text.mid(open + 1, plus - open - 1).toLatin1();
    int status = 0;
    char *plain = abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status);
    if (status == 0 && plain) text.replace(open + 1, plus - open - 1, QString::fromLatin1(plain));
    std::free(plain);
    return text;
}

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MainThreadWatchdog::MainThreadWatchdog(Report report, int thresholdMs, QObject *parent)
    : QObject(parent), m_report(std::move(report)), m_threshold(thresholdMs), m_lastBeat(nowNs()) {
    installHandler();
    m_beats.setTimerType(Qt::PreciseTimer);
    connect(&m_beats, &QTimer::timeout, this, &MainThreadWatchdog::beat);
    m_beats.start(kBeatMs);
    m_watched = pthread_self();
    m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    m_watcher = std::thread([this] { watch(); });
}

MainThreadWatchdog::~MainThreadWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_watcher.join();
    if (m_schedstat >= 0) ::close(m_schedstat);
}

bool MainThreadWatchdog::enabledHere() {
    const QByteArray setting = qgetenv("QUIBRA_STALL_WATCHDOG");
#ifdef NDEBUG
    return setting == "1";
#else
    return setting != "0";
#endif
}

int MainThreadWatchdog::thresholdHere() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUIBRA_STALL_MS", &ok);
    return ok && ms >= 20 ? ms : kDefaultThresholdMs;
}

QString MainThreadWatchdog::logText(const Stall &stall) {
    QString text = QStringLiteral("main thread stall \u2014 %1ms").arg(stall.ms);
    if (stall.onCpuMs >= 0)
        text += QStringLiteral(" (on a CPU %1ms, waiting for a CPU %2ms, blocked %3ms)")
                    .arg(stall.onCpuMs)
                    .arg(stall.waitingForCpuMs)
                    .arg(stall.blockedMs);
    for (const QString &frame : stall.stack) text += QStringLiteral("\n    ") + frame;
    for (const Stall::Look &look : stall.laterLooks) {
        text += QStringLiteral("\n  at %1ms:").arg(look.atMs);
        for (const QString &frame : look.stack) text += QStringLiteral("\n    ") + frame;
    }
    return text;
}

std::optional<MainThreadWatchdog::SchedulerTimes> MainThreadWatchdog::schedulerTimes() const {
    // "<ns on a CPU> <ns ready on a run queue> <time slices>"
    char text[96];
    if (m_schedstat < 0) return std::nullopt;
    const ssize_t got = ::pread(m_schedstat, text, sizeof text - 1, 0);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    char *end = nullptr;
    SchedulerTimes times;
    times.atNs = nowNs();
    times.onCpuNs = std::strtoll(text, &end, 10);
    if (end == text) return std::nullopt;
    char *second = end;
    times.waitingNs = std::strtoll(second, &end, 10);
    if (end == second) return std::nullopt;
    return times;
}

void MainThreadWatchdog::splitTime(Stall &stall, const std::optional<SchedulerTimes> &from) const {
    const std::optional<SchedulerTimes> to = schedulerTimes();
    if (!from || !to) return;
    const qint64 span = to->atNs - from->atNs;
    const qint64 onCpu = to->onCpuNs - from->onCpuNs;
    const qint64 waiting = to->waitingNs - from->waitingNs;
    stall.onCpuMs = onCpu / 1'000'000;
    stall.waitingForCpuMs = waiting / 1'000'000;
    stall.blockedMs = std::max<qint64>(0, span - onCpu - waiting) / 1'000'000;
}

void MainThreadWatchdog::beat() {
    m_lastBeat.store(nowNs(), std::memory_order_release);
}

QStringList MainThreadWatchdog::sampleStack() {
    std::lock_guard sampling(g_sampling);
    while (sem_trywait(&g_sample.done) == 0) {
    }
    g_sample.count.store(0);
    if (pthread_kill(m_watched, sampleSignal()) != 0) return {};
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 200'000'000;
    if (until.tv_nsec >= 1'000'000'000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1'000'000'000;
    }
    if (sem_timedwait(&g_sample.done, &until) != 0) return {};
    const int count = g_sample.count.load(std::memory_order_acquire);
    QStringList stack;
    char **symbols = backtrace_symbols(g_sample.frames, count);
    // The first two frames are the handler and the signal trampoline.
    for (int i = 2; i < count; ++i) stack << (symbols ? frameText(symbols[i]) : QString());
    std::free(symbols);
    return stack;
}

void MainThreadWatchdog::watch() {
    const qint64 thresholdNs = std::chrono::nanoseconds(m_threshold).count();
    std::unique_lock lock(m_mutex);
    qint64 stalledSince = 0;
    QStringList stack;
    QList<Stall::Look> laterLooks;
    // The scheduler's times taken at the first look after the latest beat:
    // where a stall begins, within a look's interval.
    qint64 timedBeat = 0;
    std::optional<SchedulerTimes> sinceBeat;
    while (!m_stopping) {
        m_wake.wait_for(lock, std::chrono::milliseconds(kBeatMs));
        if (m_stopping) break;
        const qint64 last = m_lastBeat.load(std::memory_order_acquire);
        const qint64 quiet = nowNs() - last;
        if (stalledSince == 0 && last != timedBeat) {
            timedBeat = last;
            sinceBeat = schedulerTimes();
        }
        if (stalledSince == 0 && quiet > thresholdNs) {
            stalledSince = last;
            lock.unlock();
            stack = sampleStack();
            lock.lock();
        } else if (stalledSince != 0 && last == stalledSince && laterLooks.size() < kMaxLaterLooks &&
                   quiet > thresholdNs * (laterLooks.size() + 2)) {
            // Still stuck, one more threshold on: look again.
            lock.unlock();
            QStringList later = sampleStack();
            lock.lock();
            laterLooks.append({quiet / 1'000'000, std::move(later)});
        } else if (stalledSince != 0 && last != stalledSince) {
            // Beats again: the stall lasted from its last beat to this one.
            Stall stall{(last - stalledSince) / 1'000'000, stack, std::move(laterLooks)};
            laterLooks.clear();
            splitTime(stall, sinceBeat);
            timedBeat = last;
            sinceBeat = schedulerTimes();
            stalledSince = 0;
            stack.clear();
            QMetaObject::invokeMethod(
                this, [this, stall] { m_report(stall); }, Qt::QueuedConnection);
        }
    }
}
