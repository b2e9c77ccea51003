#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Hands one file to another application the desktop's ways: by email
// (`xdg-email --attach`, which opens the user's mail program with the file
// attached) and through the desktop's application chooser (the desktop
// portal's OpenURI.OpenFile with "ask", which lets the user pick any
// application that takes the file). Where no portal answers, the file opens
// with its default application (`xdg-open`). Programs are started detached
// with their arguments as a list, never through a shell. Main thread only.
class FileSharer : public QObject {
    Q_OBJECT
public:
    // Starts `program` with `arguments`, detached; true when it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
    // Whether `program` can be found on the PATH.
    using ProgramFinder = std::function<bool(const QString &program)>;
    enum class Outcome { chooserShown, openedWithDefault, failed };

    explicit FileSharer(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void setLauncher(Launcher launcher) { m_launch = std::move(launcher); }
    void setProgramFinder(ProgramFinder finder) { m_find = std::move(finder); }

    bool canSendByEmail() const;
    // Opens a new message with the file attached; false when the mail
    // helper couldn't be started.
    bool sendByEmail(const QString &filePath);

    // Whether the desktop's application chooser (the portal) is there.
    bool hasApplicationChooser() const;
    // Lets the user choose the application that opens the file (the portal),
    // else opens it with its default one. `parentWindow` is the X11 id of the
    // window asking (0: none). `completion` runs later on the main thread.
    void openWith(const QString &filePath, quintptr parentWindow, std::function<void(Outcome)> completion = {});

    static constexpr const char *kPortalService = "org.freedesktop.portal.Desktop";

private:
    void openWithDefault(const QString &filePath, const std::function<void(Outcome)> &completion);

    QDBusConnection m_bus;
    Launcher m_launch;
    ProgramFinder m_find;
};
