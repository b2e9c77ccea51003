#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

// Shows a file in the desktop's file manager with the file selected
// (org.freedesktop.FileManager1.ShowItems over the session bus). When no file
// manager answers on the bus, the file's folder is opened instead with
// xdg-open, so the user still lands next to the file. Main thread only; the
// bus call is asynchronous and never blocks the caller.
class FileRevealer : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        shownInFileManager,  // the file manager selected the file
        openedFolder,        // the fallback opened the containing folder
        failed,              // neither worked (or there is no such folder)
    };
    using Completion = std::function<void(Outcome)>;
    // Opens a folder the desktop's way; true when the opener started.
    using FolderOpener = std::function<bool(const QString &folder)>;

    explicit FileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // The fallback; by default `xdg-open <folder>` started detached (the
    // folder is passed as one argument, never through a shell).
    void setFolderOpener(FolderOpener opener) { m_openFolder = std::move(opener); }

    // Reveals `filePath` (absolute). `completion`, when given, runs later on
    // the main thread with what happened.
    virtual void reveal(const QString &filePath, Completion completion = {});

    static FolderOpener defaultFolderOpener();

private:
    void fallBack(const QString &filePath, const Completion &completion);

    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};
