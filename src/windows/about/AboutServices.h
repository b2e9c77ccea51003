#pragma once

#include <QIcon>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class FileRevealer;
class ServiceConfig;
class UpdateManager;

// What the About window shows and reaches, handed in by the shell.
struct AboutServices {
    // The update check; without one the button says why it can't check.
    UpdateManager *updates = nullptr;
    // The service's home and support pages; none when no service is set up.
    std::optional<QUrl> website;
    std::optional<QUrl> support;
    // Shows the diagnostic log in the file manager.
    FileRevealer *revealer = nullptr;
    QString logFile;
    // The application's icon; without one a drawn tile takes its place.
    QIcon appIcon;
    // The build's version, release label and build number.
    QVariantMap buildInfo;
    // Opens a web page in the browser; the desktop's default when empty.
    std::function<void(const QUrl &)> openUrl;

    // The home page and "/contact" of a configured service.
    void setPagesFrom(const ServiceConfig &service);
};
