#pragma once

// A settings file whose writers must wait: the test holds the lock file
// QSettings takes for every write of it ("FILE.lock"). A write attempted on
// the main thread meanwhile blocks it until the lock goes: at release(), or
// `holdAtMost` after the start, so that code which writes on the main thread
// fails a test's bound on its time instead of hanging it. A write handed to a
// worker does not block. onDisk() reads what the file itself holds, not the
// values this process's QSettings keep in memory for it.

#include <QFile>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class HeldSettingsFile {
public:
    explicit HeldSettingsFile(const QString &settingsFile,
                              std::chrono::milliseconds holdAtMost = std::chrono::milliseconds(20000))
        : m_lock(settingsFile + QStringLiteral(".lock")) {
        m_held = m_lock.tryLock(0);
        m_releaser = std::thread([this, holdAtMost] {
            std::unique_lock lock(m_mutex);
            m_released.wait_for(lock, holdAtMost, [this] { return !m_held; });
            if (m_held) m_lock.unlock();
            m_held = false;
        });
    }
    ~HeldSettingsFile() {
        release();
        m_releaser.join();
    }

    bool isHeld() const {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            if (m_held) m_lock.unlock();
            m_held = false;
        }
        m_released.notify_all();
    }

    // The value the file holds under `key` now. The file is copied first:
    // a QSettings of the same path would answer from this process's memory.
    static QVariant onDisk(const QString &settingsFile, const QString &key) {
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("copy.conf"));
        if (!QFile::copy(settingsFile, copy)) return {};
        return QSettings(copy, QSettings::IniFormat).value(key);
    }

private:
    QLockFile m_lock;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_held = false;
    std::thread m_releaser;
};
