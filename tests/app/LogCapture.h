#pragma once

#include "app/AppLog.h"

#include <QFile>
#include <QTemporaryDir>

// Points the shared log at a temporary folder for one test, and reads back
// what was written.
class LogCapture {
public:
    LogCapture() {
        AppLog::installShared(std::make_unique<AppLog>(m_dir.filePath("Logs"), m_dir.filePath("q.conf")));
    }
    ~LogCapture() { AppLog::installShared(nullptr); }

    QString text() const {
        AppLog::shared().flush();
        QFile f(AppLog::shared().fileURL());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool contains(const QString &needle) const { return text().contains(needle); }

private:
    QTemporaryDir m_dir;
};
