#include "platform/MultimediaModule.h"

#include "platform/PluginFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>

#include <sys/stat.h>
#include <unistd.h>

namespace MultimediaModule {
namespace {

struct State {
    bool tried = false;
    MultimediaFactory *factory = nullptr;
    QString reason;
};

State &state() {
    static State s;
    return s;
}

const QString &pluginFileName() {
    static const QString name = QStringLiteral("quibra_multimedia.so");
    return name;
}

}  // namespace

void preferFfmpegBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

MultimediaFactory *factory() {
    State &s = state();
    if (s.tried) return s.factory;
    s.tried = true;
    preferFfmpegBackend();
    for (const QString &folder : PluginFile::searchFolders()) {
        const QFileInfo file(QDir(folder).filePath(pluginFileName()));
        if (!file.isFile()) continue;
        if (!PluginFile::isTrusted(file.canonicalFilePath())) {
            s.reason = QStringLiteral("Video and camera support isn't available: %1 may be changed by other users.")
                           .arg(file.canonicalFilePath());
            continue;
        }
        // Stays loaded for the rest of the run: media objects and their
        // threads outlive any one window.
        QPluginLoader loader(file.canonicalFilePath());
        QObject *instance = loader.instance();
        s.factory = instance ? qobject_cast<MultimediaFactory *>(instance) : nullptr;
        if (s.factory) return s.factory;
        s.reason =
            QStringLiteral("Video and camera support isn't available: %1 can't be loaded (%2).")
                .arg(file.canonicalFilePath(), instance ? QStringLiteral("not a Quibra plugin") : loader.errorString());
        return nullptr;
    }
    if (s.reason.isEmpty())
        s.reason = QStringLiteral("Video and camera support isn't available: %1 is missing. Reinstall Quibra.")
                       .arg(pluginFileName());
    return nullptr;
}

QString unusableReason() {
    return state().reason;
}

bool isLoaded() {
    return state().factory != nullptr;
}

}  // namespace MultimediaModule
