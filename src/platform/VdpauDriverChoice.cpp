#include "platform/VdpauDriverChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>

namespace VdpauDriverChoice {

namespace {

// libvdpau looks for DRIVER_PATH/libvdpau_NAME.so.1, then the same name in
// its own driver folder, then libvdpau_NAME.so on the library path.
const QRegularExpression &driverFileName() {
    static const QRegularExpression pattern(QStringLiteral("^libvdpau_(.+)\\.so(\\.1)?$"));
    return pattern;
}

// The folder libvdpau was loaded from: its driver folder is `vdpau` in it.
QString libvdpauFolder() {
    void *handle = ::dlopen("libvdpau.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    char origin[4096] = {};
    QString folder;
    if (::dlinfo(handle, RTLD_DI_ORIGIN, origin) == 0) folder = QFile::decodeName(origin);
    ::dlclose(handle);
    return folder;
}

// The names in `folder` that could be drivers ("libvdpau_…"). Read with
// readdir: the library folder holds thousands of files, and a listing with
// a look at each one kept the first video waiting for most of a second.
QStringList fileNames(const QString &folder) {
    if (folder.isEmpty()) return {};
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, "libvdpau_", 9) == 0) names << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

bool isDriverFile(const QString &fileName) {
    const QRegularExpressionMatch match = driverFileName().match(fileName);
    if (!match.hasMatch()) return false;
    const QString name = match.captured(1);
    return name != QLatin1String("trace") && name != QLatin1String(kQuietDriver);
}

QList<std::pair<QByteArray, QByteArray>> environment(const Facts &facts) {
    // The user's own choice stands, as does any installed driver: it may
    // be the one this display names.
    if (facts.userChose || !facts.libvdpauPresent || facts.quietDriverFolder.isEmpty()) return {};
    for (const QStringList *files : {&facts.driverFolderFiles, &facts.libraryFolderFiles}) {
        for (const QString &file : *files) {
            if (isDriverFile(file)) return {};
        }
    }
    return {{QByteArrayLiteral("VDPAU_DRIVER_PATH"), QFile::encodeName(facts.quietDriverFolder)},
            {QByteArrayLiteral("VDPAU_DRIVER"), QByteArray(kQuietDriver)}};
}

bool apply(const QString &quietDriverFolder) {
    Facts facts;
    facts.userChose = qEnvironmentVariableIsSet("VDPAU_DRIVER") || qEnvironmentVariableIsSet("VDPAU_DRIVER_PATH");
    const QString library = libvdpauFolder();
    facts.libvdpauPresent = !library.isEmpty();
    facts.libraryFolderFiles = fileNames(library);
    facts.driverFolderFiles =
        fileNames(library.isEmpty() ? QString() : QDir(library).filePath(QStringLiteral("vdpau")));
    facts.quietDriverFolder = quietDriverFolder;
    const auto variables = environment(facts);
    for (const auto &[name, value] : variables) qputenv(name.constData(), value);
    return !variables.isEmpty();
}

}  // namespace VdpauDriverChoice
