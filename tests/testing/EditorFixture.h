#pragma once

#include "testing/LogCapture.h"

#include "editor/model/EditorModel.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

// Editor models over a private settings file, with the log captured.
class EditorFixture {
public:
    EditorFixture()
        : m_settings(std::make_unique<QSettings>(m_dir.filePath("Quibra.conf"), QSettings::IniFormat)),
          m_log(std::make_unique<LogCapture>()) {}

    std::unique_ptr<EditorModel> model(QImage image, std::optional<EditorEdits> edits = std::nullopt) {
        auto m = std::make_unique<EditorModel>(std::move(image), std::move(edits), ToolStyleStore(*m_settings));
        m_log->take();
        return m;
    }

    LogCapture &log() { return *m_log; }

    // Where tests put pictures to look at.
    static QString screenPath(const QString &name) {
        QDir().mkpath(QStringLiteral(QUIBRA_SCREENS_DIR));
        return QStringLiteral(QUIBRA_SCREENS_DIR) + QLatin1Char('/') + name;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<LogCapture> m_log;
};

// A clock for scheduled work that moves only when the test says so.
class ManualClock {
public:
    // For RedactionStore::setScheduler().
    std::function<void(std::chrono::milliseconds, std::function<void()>)> scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            m_due.emplace(m_now + delay, std::move(fire));
        };
    }

    // Moves the clock on, running everything that falls due, in order.
    void advance(std::chrono::milliseconds by) {
        const auto until = m_now + by;
        while (!m_due.empty() && m_due.begin()->first <= until) {
            auto it = m_due.begin();
            m_now = it->first;
            auto fire = std::move(it->second);
            m_due.erase(it);
            fire();
        }
        m_now = until;
    }

    size_t scheduled() const { return m_due.size(); }

private:
    std::chrono::milliseconds m_now{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> m_due;
};
