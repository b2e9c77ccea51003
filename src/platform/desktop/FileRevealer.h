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
    // Opens a folder the desktop's way and calls `done` (on the main
    // thread) with whether that worked.
    using FolderOpener = std::function<void(const QString &folder, std::function<void(bool opened)> done)>;

    explicit FileRevealer(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    // The fallback; by default `xdg-open <folder>` (the folder is passed as
    // one argument, never through a shell), whose exit is awaited however
    // long it takes, off the main thread: exit 0 opened the folder, anything
    // else (no application for folders, xdg-open missing) is a failure.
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
