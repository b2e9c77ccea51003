#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/VaultDetailDescription.h"

#include <QObject>
#include <QString>

#include <optional>

// What the vault window reads of the services beyond the store, each behind
// a small interface so the window can be shown (and tested) without them:
// the shell adapts the video upload manager, the processing monitor and the
// recorder. Main thread only; each says when its answers may have changed.

class VaultVideoUploads : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The running upload when it sends the file at `filePath`.
    virtual std::optional<VaultDetail::ActiveUpload> activeUpload(const QString &filePath) const = 0;
    // The newest failed or paused upload of the file at `filePath`.
    virtual std::optional<VaultDetail::FailedUpload> failedUpload(const QString &filePath) const = 0;
    // True when the file at `filePath` changed after it was sent for `link`.
    virtual bool hostsEarlierVersion(const QString &filePath, const QString &link) const {
        Q_UNUSED(filePath);
        Q_UNUSED(link);
        return false;
    }
    virtual void pauseActiveUpload() = 0;
Q_SIGNALS:
    void changed();
};

class VaultProcessing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<VaultDetail::Processing> state(const QString &videoID) const = 0;
    // Starts watching the video unless its state is known already.
    virtual void watchIfNeeded(const QString &videoID) = 0;
Q_SIGNALS:
    void changed();
};

class VaultRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A take waits in the trim window (a new recording or a re-trim).
    virtual bool hasPendingRecording() const = 0;
    virtual void beginReTrim(const CaptureHistoryRecord &record) = 0;
Q_SIGNALS:
    void changed();
};
