/*
 * Shows a file in the desktop's file manager over D-Bus and, if that fails, opens the containing
 * folder with an external program. reveal() returns without waiting, and the result comes back
 * through the completion. The folder opener is a replaceable function that reports success through
 * a callback, and fallBack() turns that into an Outcome.
 */
#include "platform/desktop/FileRevealer.h"

#include "support/AppLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QCoreApplication>

#include <QUrl>

#include <thread>
#include <utility>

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
    return [](const QString &folder, std::function<void(bool)> done) {
        // xdg-open may take many seconds to try every opener it knows before
        // it gives up, and some openers stay in the foreground for as long as
        // the file manager they started runs: its exit is awaited however
        // long it takes, on a thread of its own so nothing else waits.
        const QString url = QUrl::fromLocalFile(folder).toString();
        // The detached thread holds copies of the URL and the callback and nothing of the
        // revealer, so it may outlive it.
        std::thread([url, done = std::move(done)] {
            QProcess process;
            process.setProgram(QStringLiteral("xdg-open"));
            process.setArguments({url});
            process.setStandardInputFile(QProcess::nullDevice());
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            process.start();
            bool opened = false;
            // The thread has no event loop, so it uses the blocking waits; -1 means no time limit.
            if (process.waitForStarted(-1)) {
                process.waitForFinished(-1);
                opened = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
            }
            if (!opened) {
                logg(LogArea::app, QStringLiteral("open folder failed — xdg-open:%1").arg(process.exitCode()));
            }
            // The result is handed to the application object's thread. With no application object
            // left, it is dropped.
            QCoreApplication *app = QCoreApplication::instance();
            if (done && app)
                QMetaObject::invokeMethod(
                    app, [done, opened] { done(opened); }, Qt::QueuedConnection);
        }).detach();
    };
}

void FileRevealer::reveal(const QString &filePath, Completion completion) {
    // Made absolute at once, so the D-Bus call and a later fallback mean the same file even if the
    // working directory changes in between.
    const QString absolute = QFileInfo(filePath).absoluteFilePath();
    // Without a bus there is nobody to ask, so the folder is opened right away.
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
                // Reached on any D-Bus error, including a time-out or a desktop where no program
                // offers the service.
                fallBack(absolute, completion);
            });
}

void FileRevealer::fallBack(const QString &filePath, const Completion &completion) {
    const QString folder = QFileInfo(filePath).absolutePath();
    // The opener can answer long after this object is gone; the guarded pointer then reads null
    // and the completion is not called.
    QPointer<FileRevealer> self(this);
    const auto finish = [self, completion](Outcome outcome) {
        if (!completion || !self) return;
        // Queued, so that even a failure found immediately is reported only after reveal() has
        // returned to its caller.
        QMetaObject::invokeMethod(
            self.data(), [completion, outcome] { completion(outcome); }, Qt::QueuedConnection);
    };
    // A folder that no longer exists fails here without starting the opener.
    if (!QDir(folder).exists() || !m_openFolder) {
        finish(Outcome::failed);
        return;
    }
    m_openFolder(folder, [finish](bool opened) { finish(opened ? Outcome::openedFolder : Outcome::failed); });
}
