#pragma once

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// GNOME's notification-daemon, the real one, on a D-Bus session bus of its
// own (the test session's bus is shared with tests that own the notification
// name themselves) and on the test session's X display, where it shows its
// popups. notify() sends one notice through its D-Bus interface; it never
// expires (a test under the address sanitizer on a busy machine outlasted a
// minute's timeout and saw its notice go), and goes with the daemon.
class NotificationDaemon {
public:
    static constexpr char kProgram[] = "/usr/lib/notification-daemon/notification-daemon";

    static bool installed() {
        return QFile::exists(QString::fromLatin1(kProgram)) &&
               !QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty();
    }

    NotificationDaemon() {
        // Each line read is a notice's title; the daemon goes with the input.
        const QString script =
            QStringLiteral(
                "%1 >/dev/null 2>&1 & d=$!\n"
                "for i in $(seq 200); do gdbus call --session --dest org.freedesktop.DBus "
                "--object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner "
                "org.freedesktop.Notifications 2>/dev/null | grep -q true && break; sleep 0.1; done\n"
                "echo ready\n"
                "while read -r title; do gdbus call --session --dest org.freedesktop.Notifications "
                "--object-path /org/freedesktop/Notifications --method "
                "org.freedesktop.Notifications.Notify quibra 0 '' \"$title\" "
                "'Choose Copy, Save, Annotate, or Upload.' '[]' '{}' 0 >/dev/null; "
                "echo sent; done\n"
                "kill $d; wait $d\n")
                .arg(QString::fromLatin1(kProgram));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script});
    }
    ~NotificationDaemon() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000)) m_process.kill();
        m_process.waitForFinished(5000);
    }
    NotificationDaemon(const NotificationDaemon &) = delete;
    NotificationDaemon &operator=(const NotificationDaemon &) = delete;

    // Waits until the daemon owns its name (at most 20 s).
    bool ready() { return awaitLine("ready"); }
    // Sends a notice and waits until the daemon has answered.
    bool notify(const QString &title) {
        m_process.write(title.toUtf8() + '\n');
        return awaitLine("sent");
    }

private:
    bool awaitLine(const QByteArray &line) {
        while (m_process.state() != QProcess::NotRunning) {
            if (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == line) return true;
                continue;
            }
            if (!m_process.waitForReadyRead(20000)) return false;
        }
        return false;
    }

    QProcess m_process;
};
