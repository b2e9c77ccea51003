#pragma once

#include <functional>
#include <memory>

class CaptureHistoryManager;
class CloudManager;
class DelayedTaskScheduler;
class MetadataSyncManager;
class ServiceConfig;
class SnipUploader;
class UploadCenter;
class UploadProgressSource;
class VideoProcessingMonitor;
class VideoUploadManager;
class VideoUploadProgressSource;
struct CoreServices;

// Uploads: the service's settings, the progress model behind the HUD, the
// uploader of snips and forms, the metadata sync queue with the jobs an
// earlier run left, and video uploads (the processing monitor and the upload
// manager with its resume points and failed list in the settings file). A
// trimmed file gets a fresh upload; quitting mid-upload leaves it paused,
// ready to resume.
struct UploadServices {
    // `vault` answers the Capture Vault store once it has opened (null before).
    UploadServices(CoreServices &core, std::function<CaptureHistoryManager *()> vault);
    ~UploadServices();
    UploadServices(const UploadServices &) = delete;
    UploadServices &operator=(const UploadServices &) = delete;

    std::unique_ptr<DelayedTaskScheduler> timers;
    std::unique_ptr<ServiceConfig> service;
    std::unique_ptr<UploadCenter> center;
    std::unique_ptr<CloudManager> cloud;
    SnipUploader *snipUploader = nullptr;  // cloud
    std::unique_ptr<MetadataSyncManager> metadataSync;
    std::unique_ptr<VideoProcessingMonitor> videoMonitor;
    std::unique_ptr<VideoUploadManager> videoUploadManager;
    // The shell's view of every upload: the progress model with the video
    // uploads beside it.
    std::unique_ptr<UploadProgressSource> progress;
    VideoUploadProgressSource *videoProgress = nullptr;  // progress
};
