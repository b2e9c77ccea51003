#include "support/SettingsWriteBehind.h"

#include "support/AppLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <cstdio>

SettingsWriteBehind::SettingsWriteBehind(QSettings &store)
    : QObject(&store), m_store(store), m_fileName(store.fileName()), m_format(store.format()) {
    store.installEventFilter(this);
    // New files a write cut short (a crash, a full disk) left beside the
    // settings file.
    m_queue.async([fileName = m_fileName] {
        const QFileInfo settings(fileName);
        const QString pattern = settings.fileName() + QStringLiteral(".*.writing");
        for (const QString &left : settings.dir().entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(settings.dir().filePath(left));
    });
}

SettingsWriteBehind::~SettingsWriteBehind() {
    m_queue.drain();
}

SettingsWriteBehind *SettingsWriteBehind::of(QSettings &store) {
    return store.findChild<SettingsWriteBehind *>(QString(), Qt::FindDirectChildrenOnly);
}

void SettingsWriteBehind::save(QSettings &store) {
    SettingsWriteBehind *writer = of(store);
    // Off the store's thread there is no copy to take safely: written here.
    if (!writer || QThread::currentThread() != store.thread()) {
        store.sync();
        return;
    }
    writer->schedule();
}

void SettingsWriteBehind::schedule() {
    Values values;
    const QStringList keys = m_store.allKeys();
    values.reserve(size_t(keys.size()));
    for (const QString &key : keys) values.emplace_back(key, m_store.value(key));
    {
        std::lock_guard lock(m_mutex);
        const bool queued = m_latest.has_value();
        m_latest = std::move(values);
        if (queued) return;  // the queued write takes this newer copy
    }
    m_queue.async([this] {
        std::optional<Values> latest;
        {
            std::lock_guard lock(m_mutex);
            latest.swap(m_latest);
        }
        if (latest) write(*latest);
    });
}

void SettingsWriteBehind::write(const Values &values) {
    // The lock every QSettings takes to write the file: a sync on another
    // thread or in another process waits for this write, and this one for it.
    QLockFile fileLock(m_fileName + QStringLiteral(".lock"));
    if (!fileLock.lock()) {
        logg(LogArea::app, QStringLiteral("settings not written — the settings file's lock could not be taken"));
        return;
    }
    const QString temporary =
        QStringLiteral("%1.%2-%3.writing").arg(m_fileName).arg(QCoreApplication::applicationPid()).arg(++m_sequence);
    {
        // Made first, with the file's permissions: no values at all still
        // make a file, and QSettings keeps the permissions of a file it
        // rewrites.
        QFile created(temporary);
        if (!created.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            logg(LogArea::app, QStringLiteral("settings not written — no room for the new file"));
            return;
        }
        created.close();
        if (QFile::exists(m_fileName)) created.setPermissions(QFile::permissions(m_fileName));
    }
    bool written = false;
    {
        QSettings out(temporary, m_format);
        for (const auto &[key, value] : values) out.setValue(key, value);
        out.sync();
        written = out.status() == QSettings::NoError;
    }
    if (!written ||
        std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_fileName).constData()) != 0) {
        QFile::remove(temporary);
        logg(LogArea::app, QStringLiteral("settings not written — the new file could not replace the old"));
        return;
    }
    ++m_writes;
}

void SettingsWriteBehind::flush() {
    m_queue.drain();
    m_store.sync();
}

bool SettingsWriteBehind::eventFilter(QObject *watched, QEvent *event) {
    // The store's own deferred write would run on this thread and wait for
    // the file: a copy goes to the worker instead.
    if (watched == &m_store && event->type() == QEvent::UpdateRequest) {
        schedule();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
