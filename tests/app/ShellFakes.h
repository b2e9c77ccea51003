#pragma once

#include "core/PermissionsSource.h"
#include "core/UserNotifier.h"
#include "capture/QuickAccessOverlayManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/SnipUploader.h"
#include "core/SettingsModel.h"
#include "app/UploadProgressSource.h"
#include "testing/RecordingNotifier.h"

#include <QStringList>
#include <QTemporaryDir>

// Test doubles of the services the shell reads.

class FakePermissions : public PermissionsSource {
public:
    bool granted = true;
    int refreshes = 0;
    // As the real source, every refresh publishes its reading.
    void refresh() override {
        ++refreshes;
        Q_EMIT grantedChanged();
    }
    bool needsOnboarding() const override { return !granted; }
    bool screenRecordingGranted() const override { return granted; }
};

class FakeUploads : public UploadProgressSource {
public:
    bool active = false;
    std::optional<VideoUploadStatus> video;
    bool hasActiveEntry() const override { return active; }
    std::optional<VideoUploadStatus> activeVideoUpload() const override { return video; }
    void setVideo(std::optional<VideoUploadStatus> value) {
        video = std::move(value);
        Q_EMIT activeVideoUploadChanged();
    }
};

// What the quick-access service stands on in shell tests: private settings,
// a clipboard and no uploads. No vault: captures get no record.
struct QuickAccessBase {
    QTemporaryDir dir;
    SettingsModel settings{dir.filePath("qa.conf"), nullptr, dir.filePath("autostart")};
    ClipboardWriter clipboard;
    UnavailableSnipUploader uploader;
};

// The real quick-access service, whose card item the test sets directly.
class FakeQuickAccess : private QuickAccessBase, public QuickAccessOverlayManager {
public:
    FakeQuickAccess() : QuickAccessOverlayManager({settings, clipboard, uploader}) {}
    void set(QImage image, bool isScrollSnip = false, std::optional<QUuid> record = std::nullopt) {
        setCurrentItem(
            QuickAccessItem{QUuid::createUuid(), std::move(image), isScrollSnip, QDateTime::currentDateTime(), record});
    }
};
