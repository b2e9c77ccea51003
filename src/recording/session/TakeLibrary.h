#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QString>
#include <QUuid>

// Where finished takes go: the Capture Vault, and the video uploader for
// the "Upload to Cloud" action. Main thread only.
class TakeLibrary {
public:
    virtual ~TakeLibrary() = default;
    virtual void insert(const CaptureHistoryRecord &record) = 0;
    virtual void applyTrim(const QUuid &recordID, qint64 newDuration) = 0;
    virtual void upload(const QString &file, const QString &apiKey, const QString &resolution, int fps,
                        qint64 duration) = 0;
};
