#include "platform/desktop/FileRevealer.h"

#include "support/AppLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {
const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that starts on demand may take a while; past this the
// folder is opened instead.
constexpr int kTimeoutMs = 5000;
}  // namespace

FileRevealer::FileRevealer(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_openFolder(defaultFolderOpener()) {}

FileRevealer::FolderOpener FileRevealer::defaultFolderOpener() {
    return [](const QString &folder) {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString()});
    };
}

void FileRevealer::reveal(const QString &filePath, Completion completion) {
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    if (!m_bus.isConnected()) {
        fallBack(absolute, completion);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, absolute, completion](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<> reply = *w;
                if (!reply.isError()) {
                    if (completion) completion(Outcome::shownInFileManager);
                    return;
                }
                logg(LogArea::app, QStringLiteral("show in file manager failed — dbus:%1").arg(reply.error().name()));
                fallBack(absolute, completion);
            });
}

void FileRevealer::fallBack(const QString &filePath, const Completion &completion) {
    const QString folder = QFileInfo(filePath).absolutePath();
    Outcome outcome = Outcome::failed;
    if (QDir(folder).exists() && m_openFolder && m_openFolder(folder)) outcome = Outcome::openedFolder;
    if (!completion) return;
    QMetaObject::invokeMethod(
        this, [completion, outcome] { completion(outcome); }, Qt::QueuedConnection);
}
