#pragma once

#include "app/AppLog.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Sends the diagnostic log to a private folder for one test and reads back
// the messages written since the last call of take().
class LogCapture {
public:
    LogCapture() {
        AppLog::installShared(std::make_unique<AppLog>(m_dir.filePath("Logs"), m_dir.filePath("settings.conf")));
    }

    // Messages (without stamp and area) logged since the last take().
    QStringList take() {
        AppLog::shared().flush();
        QFile f(AppLog::shared().fileURL());
        QStringList out;
        if (f.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            for (qsizetype i = m_seen; i < lines.size(); ++i) out << lines[i].section(QStringLiteral("] "), 1);
            m_seen = lines.size();
        }
        return out;
    }

private:
    QTemporaryDir m_dir;
    qsizetype m_seen = 0;
};
