/*
 * Runs the application in a temporary home and watches it from outside, through /proc CPU
 * counters, D-Bus name ownership, its log files and the PNGs it writes. The constructor fixes the
 * environment that application and clients both get, so start() and startAction() meet on one bus
 * and one set of folders. A timed capture goes from markSeen() through a client to
 * waitNewCapture(), with m_seen telling old files from new. The waits poll under a time limit.
 */
#include "capture/AppProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <signal.h>

// utime + stime of a process, in clock ticks; -1 when it is gone.
long long cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces, closed by ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    // The split begins at field 3 of the stat line, the state, so utime and stime, fields 14 and
    // 15, sit at indexes 11 and 12.
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Compares the tick counter every 20 ms and restarts the quiet clock whenever it moved, so bursts
// closer together than quietMs prolong the wait. Work too short to advance a tick goes unnoticed.
bool waitProcessIdle(qint64 pid, int timeoutMs, int quietMs) {
    QElapsedTimer timer;
    timer.start();
    long long last = cpuTicks(pid);
    QElapsedTimer quiet;
    quiet.start();
    while (timer.elapsed() < timeoutMs) {
        QThread::msleep(20);
        const long long now = cpuTicks(pid);
        if (now < 0) return false;
        if (now != last) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

bool busNameOwned(const QString &name) {
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(name).value();
}

bool instanceRunning() {
    return busNameOwned(QStringLiteral("com.dervan.quibra"));
}

bool completePng(const QString &path) {
    QFile file(path);
    // The size check also keeps the seek below from going negative on a file just created. The
    // last 8 bytes are the IEND chunk's type and CRC, constant because that chunk is empty.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 20) return false;
    file.seek(file.size() - 8);
    return file.read(8) == QByteArray("IEND\xae\x42\x60\x82", 8);
}

AppProcess::AppProcess(QString binary, Bus bus) : m_binary(std::move(binary)) {
    m_env = QProcessEnvironment::systemEnvironment();
    const QString home = m_home.path();
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (bus == Bus::own) {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // The daemon prints its address as one line on standard output, so reading it doubles as
        // the wait for the bus; trimmed() drops the newline.
        if (m_bus.waitForReadyRead(10000)) m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        const QString runtime = home + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    }
    m_app.setProcessEnvironment(m_env);
    m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_app.setStandardOutputFile(QProcess::nullDevice());
}

AppProcess::~AppProcess() {
    // The application goes first, because stop() still asks the bus whether the name was released.
    stop();
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }
}

bool AppProcess::nameOwned() const {
    if (m_bus.state() == QProcess::NotRunning) return instanceRunning();
    // Callers poll this, and Qt returns the connection already open under a name, so one is
    // reused; the address in the name keeps two private buses apart.
    const QString connection = QStringLiteral("bench-") + m_busAddress;
    QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, connection);
    return bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("com.dervan.quibra")).value();
}

bool AppProcess::start(int timeoutMs, int quietMs) {
    m_app.start(m_binary, {});
    if (!m_app.waitForStarted(timeoutMs)) return false;
    QElapsedTimer timer;
    timer.start();
    while (!nameOwned()) {
        if (timer.elapsed() > timeoutMs || m_app.state() != QProcess::Running) return false;
        QThread::msleep(5);
    }
    // Both waits share one budget: with 20000 ms and a name that appears after 1500 ms, 18500 ms
    // remain for going idle.
    return waitIdle(int(timeoutMs - timer.elapsed()), quietMs);
}

bool AppProcess::waitIdle(int timeoutMs, int quietMs) {
    return waitProcessIdle(m_app.processId(), timeoutMs, quietMs);
}

QStringList AppProcess::logLines(const QString &text) const {
    QStringList out;
    QDirIterator logs(m_home.path(), {QStringLiteral("quibra.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString decoded = QString::fromUtf8(line);
            if (decoded.contains(text)) out.append(decoded);
        }
    }
    return out;
}

bool AppProcess::waitFollowUpDone(int captures, int timeoutMs) {
    static const QRegularExpression recognized(QStringLiteral(" record [0-9A-Fa-f]+: \\d+ lines in \\d+ms"));
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QStringList lines = logLines(QStringLiteral(" lines in "));
        const auto done = std::count_if(lines.begin(), lines.end(),
                                        [](const QString &line) { return recognized.match(line).hasMatch(); });
        if (done >= captures) break;
        if (timer.elapsed() > timeoutMs || !running()) return false;
        QThread::msleep(10);
    }
    // The timer may already be past timeoutMs; the clamp makes that a zero budget, for which
    // waitIdle() returns false.
    return waitIdle(int(std::max<qint64>(0, timeoutMs - timer.elapsed())), 300);
}

void AppProcess::stop() {
    // Covers a process begun by start(); an instance that a client launched is not m_app and is
    // left running.
    if (m_app.state() == QProcess::NotRunning) return;
    m_app.terminate();
    if (!m_app.waitForFinished(5000)) {
        m_app.kill();
        m_app.waitForFinished(2000);
    }
    // The next start must not find this instance's bus name still owned.
    QElapsedTimer timer;
    timer.start();
    while (nameOwned() && timer.elapsed() < 3000) QThread::msleep(5);
}

void AppProcess::startAction(QProcess &client, const QString &action) const {
    // With the same environment the client finds this instance's bus name, or starts the
    // application in the same temporary home.
    client.setProcessEnvironment(m_env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(m_binary, {QStringLiteral("--action"), action});
}

QString AppProcess::captureFolder() const {
    return m_home.path() + QStringLiteral("/data/Quibra/CaptureHistory/Media");
}

void AppProcess::markSeen() {
    const QStringList names = QDir(captureFolder()).entryList(QDir::Files);
    m_seen = QSet<QString>(names.begin(), names.end());
}

AppProcess::TimedCapture AppProcess::timedAction(const QString &action) {
    // The snapshot must precede the client, or a fast capture would count as old and
    // waitNewCapture() would time out.
    markSeen();
    QProcess client;
    const long long ticks = cpuTicks(pid());
    QElapsedTimer timer;
    timer.start();
    startAction(client, action);
    TimedCapture result;
    result.file = waitNewCapture();
    result.ms = timer.nsecsElapsed() / 1e6;
    // Read before waiting for the client's exit, so later work stays out. Readings of 1200 and
    // 1215 give 15; if either is -1, the result keeps its default -1.
    const long long after = cpuTicks(pid());
    if (ticks >= 0 && after >= 0) result.cpuTicks = after - ticks;
    client.waitForFinished(5000);
    result.clientOk = client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    return result;
}

std::optional<QString> AppProcess::waitNewCapture(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    const QDir dir(captureFolder());
    while (timer.elapsed() < timeoutMs) {
        for (const QString &name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            if (m_seen.contains(name)) continue;
            const QString path = dir.filePath(name);
            // A file still being written is skipped without entering m_seen, so the next pass
            // looks at it again.
            if (!completePng(path)) continue;
            m_seen.insert(name);
            return path;
        }
        QThread::usleep(200);
    }
    return std::nullopt;
}
