#include "platform/ocr/OcrPlugin.h"

#include "platform/PluginFile.h"
#include "support/LibraryLoadGate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace {

struct Loaded {
    OcrRecognizerFactory factory = nullptr;
    QString error;
};

Loaded load() {
    Loaded out;
    QStringList reasons;
    for (const QString &dir : OcrPlugin::searchDirs()) {
        const QByteArray path = QFile::encodeName(QDir(dir).filePath(QLatin1String(OcrPlugin::kFileName)));
        if (!QFileInfo::exists(QString::fromLocal8Bit(path))) continue;
        if (!PluginFile::isTrusted(QString::fromLocal8Bit(path))) {
            reasons << QStringLiteral("%1 is writable by others").arg(QString::fromLocal8Bit(path));
            continue;
        }
        // Lazy binding: only the functions recognition calls are looked up.
        // The recognizer's libraries are many: thread starts asked meanwhile
        // are handed to this thread instead of waiting for the loader.
        void *handle = nullptr;
        QString refusal;
        LibraryLoadGate::shared().load([&] {
            handle = dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
            if (!handle) refusal = QString::fromLocal8Bit(dlerror());
        });
        if (!handle) {
            reasons << refusal;
            continue;
        }
        out.factory = reinterpret_cast<OcrRecognizerFactory>(dlsym(handle, kOcrRecognizerFactorySymbol));
        if (out.factory) return out;
        reasons << QStringLiteral("%1 has no recognizer").arg(QString::fromLocal8Bit(path));
        dlclose(handle);
    }
    out.error = reasons.isEmpty() ? QStringLiteral("%1 not found").arg(QLatin1String(OcrPlugin::kFileName))
                                  : reasons.join(QStringLiteral("; "));
    return out;
}

}  // namespace

QStringList OcrPlugin::searchDirs() {
    QStringList dirs;
    const QString executable = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!executable.isEmpty()) {
        const QString exeDir = QFileInfo(executable).absolutePath();
        dirs << exeDir + QStringLiteral("/plugins")
             << QDir::cleanPath(exeDir + QStringLiteral("/../lib/quibra/plugins"));
    }
#ifdef QUIBRA_BUILD_PLUGIN_DIR
    const QString built = QStringLiteral(QUIBRA_BUILD_PLUGIN_DIR);
    if (!dirs.contains(built)) dirs << built;
#endif
    return dirs;
}

OcrRecognizerFactory OcrPlugin::factory(QString *error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.factory && error) *error = loaded.error;
    return loaded.factory;
}
