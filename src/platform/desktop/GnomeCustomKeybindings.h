#pragma once

#include "platform/DesktopShortcuts.h"

#include <QStringList>

#include <optional>

// Our shortcuts as GNOME custom keybindings (the media-keys plugin's
// custom-keybindings list), written with the gsettings tool. Our entries
// live under paths of our own (…/custom-keybindings/quibra-ACTION/); the
// list's other entries, the user's own, are kept in their order and never
// touched. Nothing is written when the list cannot be read.
class GnomeCustomKeybindings : public DesktopShortcuts {
public:
    // `program` is the command our shortcuts run (this executable).
    explicit GnomeCustomKeybindings(QString program, QString gsettingsProgram = QStringLiteral("gsettings"));

    // Whether this desktop is GNOME and its settings have the keybinding list.
    bool available() const;

    QString writableDesktop() const override { return QStringLiteral("GNOME"); }
    QString command(const QString &action) const override;
    bool installed() override;
    Result install(const QList<Shortcut> &shortcuts) override;
    Result remove() override;

    // The settings path of our entry for `action`.
    static QString pathFor(const QString &action);

private:
    std::optional<QStringList> readList() const;
    bool writeList(const QStringList &paths) const;
    bool set(const QString &path, const QString &key, const QString &value) const;
    void clearEntry(const QString &path) const;
    static bool ours(const QString &path);
    static bool validAction(const QString &action);

    QString m_program;
    QString m_gsettings;
};
