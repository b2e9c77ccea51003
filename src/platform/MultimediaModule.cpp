#include "platform/MultimediaModule.h"

#include "platform/PluginFile.h"
#include "platform/VdpauDriverChoice.h"
#include "support/AppLog.h"
#include "support/BackgroundWarmUp.h"
#include "support/LibraryLoadGate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <QThread>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace MultimediaModule {
namespace {

// Written once, by whichever thread loads the plugin first (the warm-up's
// worker, or the main thread when nothing warmed it up); read after `tried`.
struct State {
    std::once_flag once;
    std::atomic<bool> tried{false};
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

namespace {

// Main thread, before the plugin is loaded on any thread: the variables are
// set while no other thread reads them.
void preferFfmpegBackendOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    preferFfmpegBackend();
}

// Any thread; the first caller loads, others wait for it. The plugin's
// object is handed to the main thread, as if it had been made there.
void loadPlugin() {
    State &s = state();
    std::call_once(s.once, [&s] {
        PluginFile::Loaded plugin;
        LibraryLoadGate::shared().load([&plugin] { plugin = PluginFile::loadQtPlugin(pluginFileName()); });
        if (plugin.instance && QCoreApplication::instance() &&
            plugin.instance->thread() != QCoreApplication::instance()->thread())
            plugin.instance->moveToThread(QCoreApplication::instance()->thread());
        switch (plugin.failure) {
            case PluginFile::Loaded::Failure::none:
                s.factory = qobject_cast<MultimediaFactory *>(plugin.instance);
                if (s.factory) {
                    s.factory->setThreadStarts({[](std::function<void()> start, const void *owner) {
                                                    return LibraryLoadGate::shared().startThread(std::move(start),
                                                                                                 owner);
                                                },
                                                [](const void *owner) { LibraryLoadGate::shared().makeNow(owner); }});
                    break;
                }
                s.reason = QStringLiteral(
                               "Video and camera support isn't available: %1 can't be loaded (not a Quibra plugin).")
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
        if (!s.factory)
            logg(LogArea::app, QStringLiteral("multimedia plugin refused — media:%1").arg(refusalCode(plugin)));
        s.tried = true;
    });
}

}  // namespace

MultimediaFactory *factory() {
    preferFfmpegBackendOnce();
    loadPlugin();
    return state().factory;
}

QString unusableReason() {
    return state().reason;
}

bool isLoaded() {
    return state().tried && state().factory != nullptr;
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
        // Kept loaded: Qt loads the backend from the same file later, then
        // at the cost of a reference count. The list is made here: finding
        // the files reads folders. Each load holds the loader's lock; thread
        // starts asked meanwhile are made between them (LibraryLoadGate).
        for (const QString &file : warmUpFiles()) {
            LibraryLoadGate::shared().load(
                [&file] { dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL); });
        }
        // The plugin's own loader reads the file's metadata (a mapping of
        // the whole file) and makes its object: here too, not on the main
        // thread when the first player asks for it.
        loadPlugin();
    });
    return w;
}

}  // namespace

void warmUpInBackground() {
    preferFfmpegBackendOnce();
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
    preferFfmpegBackendOnce();
    warmUp().start();
    warmUp().whenDone(context, std::move(then));
}

}  // namespace MultimediaModule
