#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The names users know applications by, from the desktop entries installed
// for the system and the user ("Text Editor" rather than "gnome-text-editor").
// A window is matched to its entry by its WM_CLASS: the entry's
// StartupWMClass, else the entry's file name (also the last part of a
// reverse-DNS one such as org.kde.dolphin). The folders are read on first use
// and again when one of them changed; reading files, this belongs on a worker
// thread. Not thread-safe: one thread uses an instance.
class DesktopAppNames {
public:
    // `dataDirs`: the XDG data folders, most important first; empty means
    // $XDG_DATA_HOME then $XDG_DATA_DIRS. `localeName` ("de_AT") picks the
    // translated name; empty means the system's.
    explicit DesktopAppNames(QStringList dataDirs = {}, QString localeName = {});

    // The name for a window of WM_CLASS instance `wmInstance` and class
    // `wmClass` owned by process `pid`: the matching entry's name, else the
    // class, else the instance, else the process name; empty when nothing is known.
    QString nameFor(const QString &wmInstance, const QString &wmClass, std::optional<qint64> pid);
    // The matching entry's name only.
    std::optional<QString> entryNameFor(const QString &wmInstance, const QString &wmClass);
    // The short name of a local process ("/proc/PID/comm").
    static std::optional<QString> processName(qint64 pid);

    struct Entry {
        QString id;  // "org.kde.dolphin" for org.kde.dolphin.desktop
        QString name;
        QString startupWMClass;
    };
    // One entry read from a desktop file's text; nullopt for files that name
    // no application (another type, hidden, without a name).
    static std::optional<Entry> parseEntry(const QString &id, const QByteArray &contents, const QString &localeName);

private:
    void refreshIfChanged();
    void scan();

    QStringList m_dataDirs;
    QString m_localeName;
    std::vector<Entry> m_entries;
    QHash<QString, QDateTime> m_folderTimes;  // applications folder -> last change seen
    bool m_scanned = false;
};
