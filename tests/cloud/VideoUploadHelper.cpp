// Uploads one file through the video upload manager, as the application
// would, so a test can kill it mid-transfer (kill -9) and look at what the
// next start finds.
//   video_upload_helper SETTINGS_FILE VIDEO_FILE API_KEY SERVICE_URL
// Prints "done <link>" (exit 0) or "failed" (exit 1).
#include "capture/DelayedTaskScheduler.h"
#include "cloud/DirectVideoUpload.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/ServiceConfig.h"
#include "core/UserNotifier.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

namespace {
class SilentNotifier : public UserNotifier {
public:
    void send(const QString &, const QString &, bool, bool) override {}
};
}  // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: video_upload_helper SETTINGS VIDEO KEY URL\n");
        return 2;
    }
    QSettings store(args[1], QSettings::IniFormat);
    ServiceConfig config(args[4], QString());
    TimerTaskScheduler scheduler;
    UploadCenter center(scheduler);
    SilentNotifier notifier;
    const QString key = args[3];
    VideoProcessingMonitor monitor(VideoProcessingMonitor::Services{config, [key] { return key; }});
    VideoUploadManager manager(VideoUploadManager::Services{config, store, center, notifier, monitor});
    // Small chunks, so the test can stop it between and inside them.
    manager.directUpload().setChunkSize(1024 * 1024);
    int status = 1;
    QObject::connect(
        &manager, &VideoUploadManager::activeUploadChanged, &app,
        [&] {
            if (manager.activeUpload()) return;
            const bool failed = !manager.failedUploads().empty();
            status = failed ? 1 : 0;
            std::printf(failed ? "failed\n" : "done\n");
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    manager.upload(args[2], key, QStringLiteral("1080p"), 30, 5);
    app.exec();
    return status;
}
