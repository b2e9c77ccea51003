#pragma once

#include "support/LogArea.h"
#include "support/SerialQueue.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <system_error>

// The diagnostic log: one plain-text file in the support folder ("Logs/
// quibra.log", 0600 inside a 0700 folder) that rotates to one backup
// ("quibra.1.log") above 4 MiB. Appends run on one serial queue so callers
// never wait for the disk. Nothing goes to the system journal: it has no
// private redaction, and messages may name things the user considers private.
class AppLog {
public:
    static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;
    static constexpr const char *kPrivacyVersionKey = "diagnosticLogPrivacyVersion";

    // `logsDir` is the folder; `settingsFile` holds the privacy-version key,
    // read (and the logs of older versions purged) on the log's queue.
    // Without `purgeLegacyLogs` the settings file is not read at all (a log
    // made while Qt is not running: QSettings needs Qt's globals).
    AppLog(const QString &logsDir, const QString &settingsFile, bool purgeLegacyLogs = true);
    ~AppLog();  // finishes queued appends

    // The process-wide log, created on first use with the standard paths.
    static AppLog &shared();
    // Replaces the shared log (tests and start-up); takes ownership.
    static void installShared(std::unique_ptr<AppLog> log);

    void log(LogArea area, const QString &message);
    // Waits until every queued line is on disk (called on a normal quit).
    void flush();
    // Called as Qt ends: a purge not yet started is left for the next start
    // (it needs QSettings, whose globals go with Qt), one under way is
    // finished now, and queued lines are written.
    void endBeforeQtEnds();

    QString fileURL() const { return m_filePath; }
    QString backupPath() const;

    // One file line without the trailing line feed: "stamp [area] message",
    // with CR, LF and backslashes in the message escaped so one message is
    // always exactly one line.
    static QString formatLine(const QDateTime &when, LogArea area, const QString &message);

private:
    void purgeLegacyLogsOnce(const QString &settingsFile);
    void secureLogFileIfPresent();
    void rotateIfNeeded();
    void append(const QByteArray &line);

    QString m_dir;
    QString m_filePath;
    std::atomic<bool> m_qtEnding{false};
    SerialQueue m_queue{QStringLiteral("com.quibra.applog")};
};

// The logging function every part of the application calls.
inline void logg(LogArea area, const QString &message) {
    AppLog::shared().log(area, message);
}

// Privacy-safe formatters for log messages.
// "1440×900": each value rounded half away from zero.
QString logDescription(const QSizeF &size);
// "(0,25 1440×875)": origin as stored, absolute extents.
QString logDescription(const QRectF &rect);
// "domain:code", never the error's text.
QString safeLogDescription(const QString &domain, long long code);
QString safeLogDescription(const std::error_code &error);
