#pragma once

#include "app/VideoUploadStatus.h"

#include <QObject>

#include <optional>

// What the shell reads of the upload services: whether the upload card has an
// entry to show and the running video upload. The upload services derive
// from this; the base reports no uploads, which is the truth while the
// application has none.
class UploadProgressSource : public QObject {
    Q_OBJECT
public:
    explicit UploadProgressSource(QObject *parent = nullptr) : QObject(parent) {}
    // An upload entry the card shows: the first one not hidden by the user.
    virtual bool hasActiveEntry() const { return false; }
    // The running video upload's file name and progress, or none.
    virtual std::optional<VideoUploadStatus> activeVideoUpload() const { return std::nullopt; }
    bool hasActiveVideoUpload() const { return activeVideoUpload().has_value(); }

Q_SIGNALS:
    // The list of entries changed.
    void uploadsChanged();
    // The user hid or showed entries from the card itself.
    void hiddenChanged();
    // The video upload started, moved on or ended.
    void activeVideoUploadChanged();
};
