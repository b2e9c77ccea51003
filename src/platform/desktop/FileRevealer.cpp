#include "platform/desktop/FileRevealer.h"

#include "support/AppLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>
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
    return [](const QString &folder, std::function<void(bool)> done) {
        auto *process = new QProcess;
        auto answered = std::make_shared<bool>(false);
        auto answer = [answered, done](bool opened) {
            if (std::exchange(*answered, true)) return;
            if (done) done(opened);
        };
        QObject::connect(process, &QProcess::errorOccurred, process, [process, answer](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;
            answer(false);
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::finished, process,
                         [process, answer](int exitCode, QProcess::ExitStatus status) {
                             answer(status == QProcess::NormalExit && exitCode == 0);
                             process->deleteLater();
                         });
        // Some openers stay in the foreground with the program they started:
        // still running means the folder went to a program.
        QTimer::singleShot(kOpenerSettleMs, process, [answer] { answer(true); });
        process->setProgram(QStringLiteral("xdg-open"));
        process->setArguments({QUrl::fromLocalFile(folder).toString()});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start();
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
    QPointer<FileRevealer> self(this);
    const auto finish = [self, completion](Outcome outcome) {
        if (!completion || !self) return;
        QMetaObject::invokeMethod(
            self.data(), [completion, outcome] { completion(outcome); }, Qt::QueuedConnection);
    };
    if (!QDir(folder).exists() || !m_openFolder) {
        finish(Outcome::failed);
        return;
    }
    m_openFolder(folder, [finish](bool opened) { finish(opened ? Outcome::openedFolder : Outcome::failed); });
}
