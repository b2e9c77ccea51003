#include "support/ImageFormatPlugins.h"

#include "support/AppLog.h"
#include "support/BackgroundWarmUp.h"
#include "support/LibraryLoadGate.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <mutex>

namespace ImageFormatPlugins {
namespace {

std::atomic<bool> g_loaded{false};

BackgroundWarmUp &warmUp() {
    static BackgroundWarmUp w([] { load(); });
    return w;
}

}  // namespace

void load() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Listing what can be read or written makes Qt's plugin loader load
        // and keep every image format plugin, as a reader's probe would.
        QElapsedTimer timer;
        timer.start();
        qsizetype formats = 0;
        LibraryLoadGate::shared().load([&formats] {
            formats = QImageReader::supportedImageFormats().size();
            (void)QImageWriter::supportedImageFormats();
        });
        g_loaded = true;
        logg(LogArea::app,
             QStringLiteral("image format plugins loaded — %1 formats (%2ms)").arg(formats).arg(timer.elapsed()));
    });
}

void loadInBackground() {
    warmUp().start();
}

bool isLoaded() {
    return g_loaded;
}

}  // namespace ImageFormatPlugins
