/*
 * Hands a file over through two replaceable hooks, one that starts a program and one that looks it
 * up on the PATH, and through an asynchronous call on the session bus. openWith tries the portal
 * first. A file that can't be opened, a missing portal and an error reply all lead to
 * openWithDefault, which starts xdg-open. A given completion gets its result from the event loop,
 * after openWith has returned.
 */
#include "platform/desktop/FileSharer.h"

#include "support/AppLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include <fcntl.h>
#include <unistd.h>

FileSharer::FileSharer(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {
    m_launch = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    m_find = [](const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); };
}

bool FileSharer::canSendByEmail() const {
    return m_find(QStringLiteral("xdg-email"));
}

bool FileSharer::sendByEmail(const QString &filePath) {
    // The path is absolute, so it can't be read as an option.
    return m_launch(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), filePath});
}

// A portal that isn't running still counts when the bus lists it as activatable, because the bus
// starts such a service on the first call to it.
bool FileSharer::hasApplicationChooser() const {
    if (!m_bus.isConnected() || !m_bus.interface()) return false;
    const QString service = QString::fromLatin1(kPortalService);
    if (m_bus.interface()->isServiceRegistered(service)) return true;
    const QDBusReply<QStringList> activatable = m_bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

void FileSharer::openWith(const QString &filePath, quintptr parentWindow, std::function<void(Outcome)> completion) {
    // The portal takes the file as an open descriptor, so a sandboxed
    // chooser reads exactly this file and nothing else by its name.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
    // The open may have succeeded although there is no chooser, so the descriptor is closed before
    // falling back.
    if (fd < 0 || !hasApplicationChooser()) {
        if (fd >= 0) ::close(fd);
        openWithDefault(filePath, completion);
        return;
    }
    QDBusUnixFileDescriptor descriptor(fd);  // keeps its own copy
    ::close(fd);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    // The window id goes out in hexadecimal without a 0x prefix: 255 becomes "x11:ff". An empty
    // string means no parent window.
    const QString parent = parentWindow ? QStringLiteral("x11:%1").arg(quint64(parentWindow), 0, 16) : QString();
    QVariantMap options;
    options.insert(QStringLiteral("ask"), true);
    call << parent << QVariant::fromValue(descriptor) << options;
    // The watcher is a child of this object, so destroying the FileSharer first also drops the
    // pending completion.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, filePath, completion] {
        watcher->deleteLater();
        if (watcher->isError()) {
            logg(LogArea::history, QStringLiteral("open with: portal refused — ") + watcher->error().name());
            openWithDefault(filePath, completion);
            return;
        }
        if (completion) completion(Outcome::chooserShown);
    });
}

void FileSharer::openWithDefault(const QString &filePath, const std::function<void(Outcome)> &completion) {
    const bool started = m_launch(QStringLiteral("xdg-open"), {filePath});
    if (!completion) return;
    // Queued so that the caller never sees its completion run inside its own openWith call,
    // matching the portal path.
    QMetaObject::invokeMethod(
        this, [completion, started] { completion(started ? Outcome::openedWithDefault : Outcome::failed); },
        Qt::QueuedConnection);
}
