#pragma once

#include "support/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QUuid>

// A grant to share the headless GNOME session's monitor, put into the
// portal's permission store as the GNOME backend itself stores one when the
// user ticks "remember" in its chooser: a screen cast that brings the grant's
// token starts without the chooser, which nobody could answer here.
namespace ScreenCastGrant {

inline QString gdbusCall(const QStringList &arguments) {
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session")} + arguments);
    if (!gdbus.waitForFinished(20000) || gdbus.exitCode() != 0) return {};
    return QString::fromUtf8(gdbus.readAllStandardOutput());
}

// The first monitor as the GNOME backend names it: vendor:product:serial.
inline QString firstMonitor() {
    const QString state =
        gdbusCall({QStringLiteral("--dest"), QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                   QStringLiteral("--object-path"), QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                   QStringLiteral("--method"), QStringLiteral("org.gnome.Mutter.DisplayConfig.GetCurrentState")});
    // Each monitor opens with its (connector, vendor, product, serial).
    static const QRegularExpression spec(QStringLiteral(R"(\(\('([^']*)', '([^']*)', '([^']*)', '([^']*)'\))"));
    const QRegularExpressionMatch match = spec.match(state);
    if (!match.hasMatch()) return {};
    return QStringLiteral("%1:%2:%3").arg(match.captured(2), match.captured(3), match.captured(4));
}

// Stores a grant of the first monitor for applications outside a sandbox
// (the portal knows them by an empty id) and gives its token; empty when
// the session has no such portal.
inline QString grantFirstMonitor() {
    const QString monitor = firstMonitor();
    if (monitor.isEmpty()) return {};
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QStringList store{QStringLiteral("--dest"), QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
                            QStringLiteral("--object-path"),
                            QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"), QStringLiteral("--method")};
    if (gdbusCall(store + QStringList{QStringLiteral("org.freedesktop.impl.portal.PermissionStore.SetPermission"),
                                      QStringLiteral("screencast"), QStringLiteral("true"), token, QStringLiteral("''"),
                                      QStringLiteral("['yes']")})
            .isNull())
        return {};
    // (provider, format version, (created, last used, [(stream id, source type 1 = monitor, <monitor>)]))
    const QString data =
        QStringLiteral("<('GNOME', uint32 1, <(int64 0, int64 0, [(uint32 0, uint32 1, <'%1'>)])>)>").arg(monitor);
    if (gdbusCall(store + QStringList{QStringLiteral("org.freedesktop.impl.portal.PermissionStore.SetValue"),
                                      QStringLiteral("screencast"), QStringLiteral("true"), token, data})
            .isNull())
        return {};
    return token;
}

// As grantFirstMonitor(), with the token kept in the application's settings
// file where the app looks for it, so its casts start without a chooser.
inline QString grantFirstMonitorToTheApp() {
    const QString token = grantFirstMonitor();
    if (token.isEmpty()) return {};
    QDir().mkpath(QFileInfo(AppPaths::settingsFile()).path());
    QSettings(AppPaths::settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("screenCastRestoreToken"), token);
    return token;
}

}  // namespace ScreenCastGrant
