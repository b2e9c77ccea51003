#include "support/AppLog.h"

#include "support/AppPaths.h"
#include "support/RegularFile.h"
#include "support/SettingsFileGuard.h"
#include "support/SharedInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cmath>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

OwnedSharedInstance<AppLog> g_shared;

QByteArray native(const QString &path) {
    return QFile::encodeName(path);
}

QString roundedText(double v) {
    if (std::isnan(v)) return QStringLiteral("nan");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    const double r = std::round(v);  // halves away from zero
    if (std::fabs(r) >= 9.2e18) return QString::number(r, 'g', 6);
    return QString::number(static_cast<long long>(r));
}

// The shared log's pending first-start work ends while Qt still runs: the
// shared log itself is destroyed among the static objects at exit, after
// Qt's globals, where a purge would still use QSettings.
void endSharedLogBeforeQtEnds() {
    if (AppLog *log = g_shared.peek()) log->endBeforeQtEnds();
}

// Whichever way the shared log came (made on first use, or installed by a
// test or a fuzz run), its queue ends while Qt still runs: a first-start
// job still under way at exit would otherwise use QSettings while Qt's
// globals are being destroyed.
void endSharedLogBeforeQtEndsOnce() {
    static std::once_flag registered;
    if (QCoreApplication::instance()) std::call_once(registered, [] { qAddPostRoutine(endSharedLogBeforeQtEnds); });
}

}  // namespace

AppLog::AppLog(const QString &logsDir, const QString &settingsFile, bool purgeLegacyLogs) : m_dir(logsDir) {
    AppPaths::ensurePrivateDir(m_dir);
    m_filePath = m_dir + "/quibra.log";
    secureLogFileIfPresent();
    // The first job of the queue: it reads (and may write) the settings
    // file, which must not hold up the start, and every line appended after
    // it goes to a log it has already purged.
    if (purgeLegacyLogs) m_queue.async([this, settingsFile] { purgeLegacyLogsOnce(settingsFile); });
}

AppLog::~AppLog() {
    flush();
}

AppLog &AppLog::shared() {
    return g_shared.getOrMake([] {
        const bool qtRuns = QCoreApplication::instance() != nullptr;
        auto log = std::make_unique<AppLog>(AppPaths::logsDir(), AppPaths::settingsFile(), qtRuns);
        endSharedLogBeforeQtEndsOnce();
        return log;
    });
}

void AppLog::installShared(std::unique_ptr<AppLog> log) {
    if (log) endSharedLogBeforeQtEndsOnce();
    // The old log finishes its queue and is destroyed outside the lock.
    g_shared.install(std::move(log));
}

QString AppLog::backupPath() const {
    return m_dir + "/quibra.1.log";
}

QString AppLog::formatLine(const QDateTime &when, LogArea area, const QString &message) {
    QString escaped;
    escaped.reserve(message.size());
    for (const QChar c : message) {
        if (c == '\n')
            escaped += QLatin1String("\\n");
        else if (c == '\r')
            escaped += QLatin1String("\\r");
        else if (c == '\\')
            escaped += QLatin1String("\\\\");
        else
            escaped += c;
    }
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + " [" + logAreaText(area) + "] " + escaped;
}

void AppLog::log(LogArea area, const QString &message) {
    QByteArray line = formatLine(QDateTime::currentDateTime(), area, message).toUtf8();
    line.append('\n');
    m_queue.async([this, line = std::move(line)] { append(line); });
}

void AppLog::flush() {
    m_queue.drain();
}

void AppLog::endBeforeQtEnds() {
    m_qtEnding = true;
    flush();
}

namespace {

// Whether the settings file already records the purge, read from a copy of
// it. A QSettings of the file itself would share this process's in-memory
// state for it, and opening one writes that state's pending changes (the
// app's store writes its own behind the main thread) while holding the
// state's lock, which every read of a setting on the main thread then waits
// for, as long as the file's lock is busy. Anything the settings guard
// would have to look at (not a regular file, too large, values QSettings
// decodes with lengths it trusts) answers no: the guarded path below then
// deals with it.
bool purgeRecorded(const QString &settingsFile, const char *key) {
    QFile original;
    if (!RegularFile::open(original, settingsFile, AppPaths::kSettingsFileMaxBytes)) return false;
    const QByteArray text = original.readAll();
    if (text.contains("@Variant(")) return false;
    QTemporaryFile copy;  // private to this user, removed when it goes
    if (!copy.open() || copy.write(text) != text.size() || !copy.flush()) return false;
    bool ok = false;
    const int version = QSettings(copy.fileName(), QSettings::IniFormat).value(QLatin1String(key)).toInt(&ok);
    return ok && version > 0;
}

}  // namespace

void AppLog::purgeLegacyLogsOnce(const QString &settingsFile) {
    if (m_qtEnding) return;  // the next start purges
    // Every start after the first ends here.
    if (purgeRecorded(settingsFile, kPrivacyVersionKey)) return;
    const SettingsFileGuard::Outcome guarded =
        SettingsFileGuard::prepare(settingsFile, AppPaths::kSettingsFileMaxBytes);
    if (!guarded.setAsideAs.isEmpty()) {
        log(LogArea::app,
            "settings file set aside as " + QFileInfo(guarded.setAsideAs).fileName() + " — " + guarded.reason);
    }
    QSettings settings(settingsFile, QSettings::IniFormat);
    bool ok = false;
    const int version = settings.value(kPrivacyVersionKey).toInt(&ok);
    if (ok && version > 0) return;
    QFile::remove(m_filePath);
    QFile::remove(backupPath());
    settings.setValue(kPrivacyVersionKey, 1);
    settings.sync();
}

void AppLog::secureLogFileIfPresent() {
    ::chmod(native(m_filePath).constData(), 0600);
}

void AppLog::rotateIfNeeded() {
    struct stat st {};
    if (::stat(native(m_filePath).constData(), &st) != 0) return;
    if (st.st_size <= kMaxBytes) return;
    const QByteArray backup = native(backupPath());
    ::unlink(backup.constData());
    ::rename(native(m_filePath).constData(), backup.constData());
    ::chmod(backup.constData(), 0600);
}

void AppLog::append(const QByteArray &line) {
    rotateIfNeeded();
    // Created 0600 from the start: there is never a moment when others can read it.
    const int fd = ::open(native(m_filePath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The folder may have been removed while running; make it again once.
        if (!AppPaths::ensurePrivateDir(m_dir)) return;
        const int retry = ::open(native(m_filePath).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (retry < 0) return;
        [[maybe_unused]] auto n = ::write(retry, line.constData(), static_cast<size_t>(line.size()));
        ::fchmod(retry, 0600);
        ::close(retry);
        return;
    }
    [[maybe_unused]] auto n = ::write(fd, line.constData(), static_cast<size_t>(line.size()));
    ::fchmod(fd, 0600);
    ::close(fd);
}

QString logDescription(const QSizeF &size) {
    return roundedText(size.width()) + QChar(0x00D7) + roundedText(size.height());
}

QString logDescription(const QRectF &rect) {
    return "(" + roundedText(rect.x()) + "," + roundedText(rect.y()) + " " + roundedText(std::fabs(rect.width())) +
           QChar(0x00D7) + roundedText(std::fabs(rect.height())) + ")";
}

QString safeLogDescription(const QString &domain, long long code) {
    return domain + ":" + QString::number(code);
}

QString safeLogDescription(const std::error_code &error) {
    return safeLogDescription(QString::fromLatin1(error.category().name()), error.value());
}
