#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// What the GNOME session's tests need around a portal session: the user's
// answer to the portal's dialog and a count of the casts opened on the bus.

// Presses Share in the portal's dialog as the user would, through AT-SPI.
struct PortalDialogAnswer {
    QProcess process;
    explicit PortalDialogAnswer(const QStringList &arguments) {
        // Its warnings (AT-SPI's) go to the test's output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QUIBRA_SOURCE_DIR "/tests/wayland/answer-portal-dialog"), arguments);
    }
    QString finish() {
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

// Watches the session bus for calls of the portal's ScreenCast methods, as
// dbus-monitor prints them: how many casts the code under test opened.
struct ScreenCastCallCount {
    QProcess monitor;
    ScreenCastCallCount() {
        monitor.start(QStringLiteral("dbus-monitor"),
                      {QStringLiteral("--session"),
                       QStringLiteral("type='method_call',interface='org.freedesktop.portal.ScreenCast'")});
        monitor.waitForStarted();
        // dbus-monitor prints its own name once it watches.
        monitor.waitForReadyRead(5000);
    }
    ~ScreenCastCallCount() {
        monitor.kill();
        monitor.waitForFinished();
    }
    int count(const QString &method) {
        m_text += QString::fromUtf8(monitor.readAllStandardOutput());
        return int(m_text.count(QStringLiteral("member=") + method + QLatin1Char('\n')));
    }

private:
    QString m_text;
};
