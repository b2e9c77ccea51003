#pragma once

#include <QList>
#include <QString>

// Global shortcuts kept by the desktop itself, each running
// `quibra --action NAME` through the running instance: how the user gets
// desktop-wide shortcuts where this process cannot take keys itself (a
// Wayland session whose portal has no GlobalShortcuts). Some desktops'
// settings we may write, with the user's consent; for the others we can
// only say which command to bind.
class DesktopShortcuts {
public:
    struct Shortcut {
        QString action;  // "full-snip"
        QString name;    // "Full Screen Snip"
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        bool operator==(const Shortcut &) const = default;
    };
    struct Result {
        bool ok = false;
        QString message;  // for the user, when not ok
    };

    virtual ~DesktopShortcuts() = default;

    // The desktop whose shortcut settings we can write ("GNOME"), or empty
    // when the user binds the commands themselves.
    virtual QString writableDesktop() const = 0;
    // The command line a shortcut for `action` runs.
    virtual QString command(const QString &action) const = 0;

    // The calls below run the desktop's tools and block: worker threads.
    // Whether our shortcuts are in the desktop's settings.
    virtual bool installed() = 0;
    // Puts `shortcuts` into the desktop's settings as our own entries,
    // replacing ours from before; the user's other shortcuts stay as they are.
    virtual Result install(const QList<Shortcut> &shortcuts) = 0;
    // Takes our entries out again.
    virtual Result remove() = 0;

    // `program --action ACTION` as a shell (and GNOME, which splits command
    // lines as a shell does) reads it: the program quoted when it holds
    // anything but plain path characters.
    static QString actionCommand(const QString &program, const QString &action);
};

// A desktop whose settings we do not write: the user binds the commands.
class ManualDesktopShortcuts : public DesktopShortcuts {
public:
    explicit ManualDesktopShortcuts(QString program) : m_program(std::move(program)) {}
    QString writableDesktop() const override { return {}; }
    QString command(const QString &action) const override { return m_program + QStringLiteral(" --action ") + action; }
    bool installed() override { return false; }
    Result install(const QList<Shortcut> &) override { return {false, QStringLiteral("Not supported here.")}; }
    Result remove() override { return {true, {}}; }

private:
    QString m_program;
};
