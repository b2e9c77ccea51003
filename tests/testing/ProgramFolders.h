#pragma once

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
// it did not end within 10 s.
inline int forwardAction(const QProcessEnvironment &environment, const QString &name) {
    QProcess forward;
    forward.setProcessEnvironment(environment);
    forward.start(QStringLiteral(QUIBRA_BINARY), {QStringLiteral("--action"), name});
    if (!forward.waitForFinished(30000)) return -1;
    return forward.exitCode();
}

}  // namespace ProgramFolders
