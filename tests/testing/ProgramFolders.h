#pragma once

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// What an end-to-end test reads back from the real program's own folders
// (XDG_DATA_HOME is `home`/data), and how it asks the running instance for
// an action as a user's desktop shortcut would.
namespace ProgramFolders {

// Points the program's data and settings below `home` and has it run on X.
inline void useOwnFolders(QProcessEnvironment &environment, const QTemporaryDir &home) {
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
}

inline QByteArray log(const QTemporaryDir &home) {
    QFile file(home.filePath(QStringLiteral("data/Quibra/Logs/quibra.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The vault's records, newest first; only those of `kind` when it is given.
inline QJsonArray vaultRecords(const QTemporaryDir &home, const QString &kind = {}) {
    QFile index(home.filePath(QStringLiteral("data/Quibra/CaptureHistory/history.json")));
    if (!index.open(QIODevice::ReadOnly)) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(index.readAll());
    const QJsonArray records = doc.isArray() ? doc.array() : doc.object().value("records").toArray();
    QJsonArray found;
    for (const QJsonValue &record : records) {
        if (kind.isEmpty() || record.toObject().value("kind").toString() == kind) found.append(record);
    }
    return found;
}

// `quibra --action NAME` run with `environment`: its exit code, or -1 when
// it did not end. The forwarding program bounds its own waits for the
// running instance; the minute here only ends one that hangs (the
// sanitizer build on a busy machine needs seconds just to start it). What
// it wrote to its error output is shown when it fails.
inline int forwardAction(const QProcessEnvironment &environment, const QString &name) {
    QProcess forward;
    forward.setProcessEnvironment(environment);
    forward.start(QStringLiteral(QUIBRA_BINARY), {QStringLiteral("--action"), name});
    const bool ended = forward.waitForFinished(60000);
    const int code = ended && forward.exitStatus() == QProcess::NormalExit ? forward.exitCode() : -1;
    if (code != 0) {
        qWarning().noquote() << "quibra --action" << name << (ended ? "ended with" : "did not end:") << code
                             << forward.readAllStandardError();
    }
    if (!ended) forward.kill();
    forward.waitForFinished(5000);
    return code;
}

}  // namespace ProgramFolders
