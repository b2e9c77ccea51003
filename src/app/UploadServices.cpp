/*
 * Builds the upload services in dependency order and connects them to the settings, the clipboard
 * and the application's events. Later services hold references to earlier ones, so the order of
 * construction matters; the members are declared in the same order, so they are destroyed in
 * reverse.
 */
#include "app/UploadServices.h"

#include "app/CoreServices.h"
#include "app/VideoUploadProgressSource.h"
#include "capture/CaptureSource.h"
#include "capture/DelayedTaskScheduler.h"
#include "capture/vault/ClipboardWriter.h"
#include "cloud/CloudManager.h"
#include "cloud/DirectVideoUpload.h"
#include "cloud/MetadataSyncManager.h"
#include "cloud/UploadCenter.h"
#include "cloud/VideoProcessingMonitor.h"
#include "cloud/VideoUploadManager.h"
#include "core/AppEvents.h"
#include "core/NotificationManager.h"
#include "core/ServiceConfig.h"
#include "core/SettingsModel.h"
#include "support/AppPaths.h"

#include <QCoreApplication>

UploadServices::UploadServices(CoreServices &core, std::function<CaptureHistoryManager *()> vault) {
    SettingsModel &settings = *core.settings;
    timers = std::make_unique<TimerTaskScheduler>();
    service = std::make_unique<ServiceConfig>(settings.store());
    center = std::make_unique<UploadCenter>(*timers);
    UploadCenter::setShared(center.get());
    cloud = std::make_unique<CloudManager>(*service, *center);
    snipUploader = cloud.get();
    metadataSync = std::make_unique<MetadataSyncManager>(*cloud, *service, *timers,
                                                         AppPaths::supportDir() + QStringLiteral("/MetadataSync"));
    MetadataSyncManager::setShared(metadataSync.get());
    // With the sync manager as receiver, Qt drops the connection when that manager is destroyed,
    // even if the settings live on.
    QObject::connect(&settings, &SettingsModel::licenseKeyForSync, metadataSync.get(), &MetadataSyncManager::resume);

    videoMonitor = std::make_unique<VideoProcessingMonitor>(
        VideoProcessingMonitor::Services{*service, [&settings] { return settings.licenseKey(); }});
    VideoProcessingMonitor::setShared(videoMonitor.get());
    VideoUploadManager::Services services{*service, settings.store(), *center, *core.notifications, *videoMonitor};
    services.vault = std::move(vault);
    // Runs when the manager asks, so it reads the latest capture of that moment, and gives no
    // title when there is no capture.
    services.latestSourceTitle = [source = core.captureSource.get()]() -> std::optional<QString> {
        const auto &latest = source->latest();
        return latest ? latest->title() : std::nullopt;
    };
    services.copyText = [clipboard = core.clipboard.get()](const QString &text) { clipboard->setText(text); };
    services.soundsEnabled = [&settings] { return settings.notificationSoundsEnabled(); };
    videoUploadManager = std::make_unique<VideoUploadManager>(std::move(services));
    VideoUploadManager::setShared(videoUploadManager.get());
    // Held by its own type first, because `progress` knows only the base class. `videoProgress`
    // points to the same object and owns nothing.
    auto source = std::make_unique<VideoUploadProgressSource>(*center, *videoUploadManager);
    videoProgress = source.get();
    progress = std::move(source);
    VideoUploadManager *manager = videoUploadManager.get();
    // A resume point describes the old contents of the file; kept after a trim, it would continue
    // an upload of bytes that are no longer there.
    QObject::connect(&AppEvents::shared(), &AppEvents::videoFileReplaced, manager,
                     [manager](const QString &path) { manager->directUpload().clearResumePoint(path); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, manager,
                     [manager] { manager->shutdownForQuit(); });
}

// Defaulted here because the header only forward-declares the services, and unique_ptr needs the
// complete types to delete them.
UploadServices::~UploadServices() = default;
