#include "platform/MultimediaModule.h"

#include "platform/PluginFile.h"
#include "platform/VdpauDriverChoice.h"
#include "support/AppLog.h"
#include "support/BackgroundWarmUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <dlfcn.h>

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

// The log's name for why the plugin was refused; the loader's own message
// (a missing library, a symbol) comes with the one that could not load.
QString refusalCode(const PluginFile::Loaded &plugin) {
    switch (plugin.failure) {
        case PluginFile::Loaded::Failure::none:
            return QStringLiteral("notAPlugin");
        case PluginFile::Loaded::Failure::notLoadable:
            return QStringLiteral("notLoadable (") + plugin.error + QLatin1Char(')');
        case PluginFile::Loaded::Failure::untrusted:
            return QStringLiteral("untrusted");
        case PluginFile::Loaded::Failure::missing:
            return QStringLiteral("missing");
    }
    return QString();
}

}  // namespace

void preferFfmpegBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // The backend probes VA-API at every file and camera it opens; libva
    // prints its version and each failure on stderr unless told not to.
    if (!qEnvironmentVariableIsSet("LIBVA_MESSAGING_LEVEL")) qputenv("LIBVA_MESSAGING_LEVEL", "0");
    // After VA-API it asks for a VDPAU device, and libvdpau prints each
    // driver it can't find.
    const QString quietDriver = PluginFile::findTrusted(QString::fromLatin1(VdpauDriverChoice::kQuietDriverFile));
    if (VdpauDriverChoice::apply(quietDriver.isEmpty() ? QString() : QFileInfo(quietDriver).path()))
        logg(LogArea::app, QStringLiteral("no VDPAU driver installed — its probe uses the quiet one"));
}

MultimediaFactory *factory() {
    State &s = state();
    if (s.tried) return s.factory;
    s.tried = true;
    preferFfmpegBackend();
    const PluginFile::Loaded plugin = PluginFile::loadQtPlugin(pluginFileName());
    switch (plugin.failure) {
        case PluginFile::Loaded::Failure::none:
            s.factory = qobject_cast<MultimediaFactory *>(plugin.instance);
            if (s.factory) return s.factory;
            s.reason =
                QStringLiteral("Video and camera support isn't available: %1 can't be loaded (not a Quibra plugin).")
                    .arg(plugin.path);
            break;
        case PluginFile::Loaded::Failure::notLoadable:
            s.reason = QStringLiteral("Video and camera support isn't available: %1 can't be loaded (%2).")
                           .arg(plugin.path, plugin.error);
            break;
        case PluginFile::Loaded::Failure::untrusted:
            s.reason = QStringLiteral("Video and camera support isn't available: %1 may be changed by other users.")
                           .arg(plugin.path);
            break;
        case PluginFile::Loaded::Failure::missing:
            s.reason = QStringLiteral("Video and camera support isn't available: %1 is missing. Reinstall Quibra.")
                           .arg(pluginFileName());
            break;
    }
    // Once, with the reason: the places that go without video only say
    // that they do.
    logg(LogArea::app, QStringLiteral("multimedia plugin refused — media:%1").arg(refusalCode(plugin)));
    return nullptr;
}

QString unusableReason() {
    return state().reason;
}

bool isLoaded() {
    return state().factory != nullptr;
}

namespace {

// Only the backend Qt will pick (a user's choice of another is theirs).
QStringList warmUpFiles() {
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    QStringList files;
    if (backend.isEmpty() || backend == "ffmpeg") {
        // Where Qt's plugin loader looks, in its order; the first found is the one it loads.
        for (const QString &folder : QCoreApplication::libraryPaths()) {
            const QString file = QDir(folder).filePath(QStringLiteral("multimedia/libffmpegmediaplugin.so"));
            if (QFileInfo(file).isFile()) {
                files << file;
                break;
            }
        }
    }
    const QString ours = PluginFile::findTrusted(pluginFileName());
    if (!ours.isEmpty()) files << ours;
    return files;
}

BackgroundWarmUp &warmUp() {
    static BackgroundWarmUp w([] {
        // Kept loaded: Qt and factory() load the same files later, then
        // at the cost of a reference count. The list is made here: finding
        // the files reads folders.
        for (const QString &file : warmUpFiles()) dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    });
    return w;
}

}  // namespace

void warmUpInBackground() {
    warmUp().start();
}

bool isWarm() {
    return warmUp().isDone() || state().tried;
}

void whenWarm(QObject *context, std::function<void()> then) {
    if (state().tried) {
        then();
        return;
    }
    warmUp().start();
    warmUp().whenDone(context, std::move(then));
}

}  // namespace MultimediaModule
