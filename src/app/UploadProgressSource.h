#pragma once

#include <QObject>

// What the shell reads of the upload services: whether the upload card has an
// entry to show and whether a video upload runs. The upload services derive
// from this; the base reports no uploads, which is the truth while the
// application has none.
class UploadProgressSource : public QObject {
    Q_OBJECT
public:
    explicit UploadProgressSource(QObject *parent = nullptr) : QObject(parent) {}
    // An upload entry the card shows: the first one not hidden by the user.
    virtual bool hasActiveEntry() const { return false; }
    virtual bool hasActiveVideoUpload() const { return false; }

Q_SIGNALS:
    // The list of entries changed.
    void uploadsChanged();
    // The user hid or showed entries from the card itself.
    void hiddenChanged();
    void activeVideoUploadChanged();
};
