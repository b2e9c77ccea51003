#pragma once

#include "core/PermissionsSource.h"
#include "core/UserNotifier.h"
#include "app/QuickAccessSource.h"
#include "app/UploadProgressSource.h"

#include <QStringList>

// Test doubles of the services the shell reads.

class FakePermissions : public PermissionsSource {
public:
    bool granted = true;
    int refreshes = 0;
    void refresh() override { ++refreshes; }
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

class FakeQuickAccess : public QuickAccessSource {
public:
    std::optional<QuickAccessCardItem> item;
    std::optional<QuickAccessCardItem> currentItem() const override { return item; }
    void set(std::optional<QuickAccessCardItem> value) {
        item = std::move(value);
        Q_EMIT currentItemChanged();
    }
};

// Keeps every notice as "title | body", and the critical flags.
class RecordingNotifier : public UserNotifier {
public:
    QStringList notices;
    QList<bool> critical;
    void send(const QString &title, const QString &body, bool, bool isCritical) override {
        notices << title + QStringLiteral(" | ") + body;
        critical << isCritical;
    }
};
