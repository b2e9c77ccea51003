#pragma once

#include "testing/ProgramFolders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QVariantMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The real program (QUIBRA_BINARY) with folders of its own, for end-to-end
// tests: started, asked for actions as a user's desktop shortcut would, and
// read back through its log and its vault. With `ownHome` its home folder is
// private too (the default save folder lies below it).
//
// QUIBRA_TEST_PROGRAM_WRAPPER, when set, is a command the program runs under
// (a memory checker and its options, split at spaces; see
// scripts/valgrind-walk); the program keeps its process id.
// QUIBRA_TEST_PROGRAM_SLOWDOWN (default 1) is how many times slower the
// program runs there: waits on it stretch by that much (slowdown()).
class RunningProgram {
public:
    static int slowdown() {
        static const int factor = std::max(1, qEnvironmentVariableIntValue("QUIBRA_TEST_PROGRAM_SLOWDOWN"));
        return factor;
    }

    // `settings`: values in the program's settings file before it starts;
    // `arguments`: its command line (a launch with `--action NAME`).
    explicit RunningProgram(const QStringList &extraEnvironment = {}, bool ownHome = false,
                            const QVariantMap &settings = {}, const QStringList &arguments = {}) {
        m_env = QProcessEnvironment::systemEnvironment();
        if (ownHome) m_env.insert(QStringLiteral("HOME"), m_home.path());
        ProgramFolders::useOwnFolders(m_env, m_home);
        for (const QString &entry : extraEnvironment)
            m_env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        if (!settings.isEmpty()) {
            QSettings file(m_home.filePath(QStringLiteral("config/Quibra/Quibra.conf")), QSettings::IniFormat);
            for (auto it = settings.begin(); it != settings.end(); ++it) file.setValue(it.key(), it.value());
        }
        m_app.setProcessEnvironment(m_env);
        QStringList command =
            qEnvironmentVariable("QUIBRA_TEST_PROGRAM_WRAPPER").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        command.append(QStringLiteral(QUIBRA_BINARY));
        command.append(arguments);
        m_app.start(command.first(), command.mid(1));
    }
    ~RunningProgram() {
        if (m_app.state() == QProcess::NotRunning) return;
        m_app.terminate();
        if (!m_app.waitForFinished(60000 * slowdown())) m_app.kill();
    }

    QByteArray log() const { return ProgramFolders::log(m_home); }
    // Waits up to `ms` for `text` in the log; when it doesn't come, the
    // whole log and what the program wrote to its error output are shown
    // (a failure message would cut them short).
    bool waitForLog(const QByteArray &text, int ms) {
        if (QTest::qWaitFor([&] { return log().contains(text); }, ms)) return true;
        qWarning().noquote() << "no" << text << "in the program's log:\n"
                             << log() << "\nerror output:\n"
                             << m_app.readAllStandardError();
        return false;
    }
    bool started() {
        return QTest::qWaitFor([&] { return log().contains("launch finished"); }, 20000 * slowdown());
    }
    // `quibra --action NAME`, handed to the running instance.
    bool action(const QString &name) { return ProgramFolders::forwardAction(m_env, name) == 0; }
    // The newest capture in the vault, once there is one.
    QImage newestCapture() {
        QImage image;
        (void)QTest::qWaitFor(
            [&] {
                QFile file(m_home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
                if (!file.open(QIODevice::ReadOnly)) return false;
                const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
                if (records.isEmpty()) return false;
                image = QImage(records.first().toObject().value(QStringLiteral("filePath")).toString());
                return !image.isNull();
            },
            20000);
        return image;
    }
    // Asks the program to quit as the session's end does (SIGTERM); true
    // once it ended by itself with status 0. Otherwise says how it ended.
    bool quit() {
        m_app.terminate();
        QElapsedTimer waited;
        waited.start();
        const bool ended = m_app.waitForFinished(60000 * slowdown());
        const bool clean = ended && m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 0;
        if (!clean) {
            qWarning().noquote() << "the program" << (ended ? "ended" : "had not ended") << "after" << waited.elapsed()
                                 << "ms; status" << m_app.exitStatus() << "code" << m_app.exitCode()
                                 << "\nend of its log:\n"
                                 << log().right(3000) << "\nerror output:\n"
                                 << m_app.readAllStandardError().right(3000);
        }
        return clean;
    }
    QProcess &process() { return m_app; }
    // The vault's records, newest first.
    QJsonArray vault() const { return ProgramFolders::vaultRecords(m_home); }
    // A path below the program's own folders.
    QString filePath(const QString &relative) const { return m_home.filePath(relative); }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_app;
};
