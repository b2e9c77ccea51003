#pragma once

#include "support/AppLog.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Points the shared log at a temporary folder for one test, and reads back
// what was written: the whole file, or the messages logged since the last take().
class LogCapture {
public:
    LogCapture() : m_generation(++generation()) {
        AppLog::installShared(std::make_unique<AppLog>(m_dir.filePath("Logs"), m_dir.filePath("q.conf")));
    }
    // A capture made before this one went away (a test fixture replaced) leaves
    // the newer capture's log in place.
    ~LogCapture() {
        if (m_generation == generation()) AppLog::installShared(nullptr);
    }

    QString text() const {
        AppLog::shared().flush();
        QFile f(AppLog::shared().fileURL());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    bool contains(const QString &needle) const { return text().contains(needle); }

    // Messages (without stamp and area) logged since the last take().
    QStringList take() {
        const QStringList lines = text().split('\n', Qt::SkipEmptyParts);
        QStringList out;
        for (qsizetype i = m_seen; i < lines.size(); ++i) out << lines[i].section(QStringLiteral("] "), 1);
        m_seen = lines.size();
        return out;
    }

private:
    static int &generation() {
        static int value = 0;
        return value;
    }

    QTemporaryDir m_dir;
    int m_generation;
    qsizetype m_seen = 0;
};
