#pragma once

#include "core/PermissionsSource.h"
#include "app/QuickAccessSource.h"
#include "app/UploadProgressSource.h"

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
    bool video = false;
    bool hasActiveEntry() const override { return active; }
    bool hasActiveVideoUpload() const override { return video; }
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
