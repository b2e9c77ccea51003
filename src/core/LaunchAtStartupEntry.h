#pragma once

#include <QString>

// The desktop entry in the autostart folder that starts Quibra when the user
// logs in ($XDG_CONFIG_HOME/autostart/com.dervan.quibra.desktop). It is
// written atomically and names this program's own path.
class LaunchAtStartupEntry {
public:
    explicit LaunchAtStartupEntry(QString autostartDir) : m_dir(std::move(autostartDir)) {}

    QString filePath() const;
    // True when the entry exists.
    bool isRegistered() const;
    // Writes (`wanted`) or removes the entry; 0 on success, else the errno.
    // Removing an entry that is not there succeeds.
    int apply(bool wanted) const;

private:
    QString m_dir;
};
