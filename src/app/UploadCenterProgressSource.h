#pragma once

#include "app/UploadProgressSource.h"

class UploadCenter;

// What the shell reads of the upload progress model: whether the upload card
// has an entry to show. The running video upload comes with the video
// uploader; until then there is none.
class UploadCenterProgressSource : public UploadProgressSource {
    Q_OBJECT
public:
    explicit UploadCenterProgressSource(UploadCenter &center, QObject *parent = nullptr);
    bool hasActiveEntry() const override;

private:
    UploadCenter &m_center;
};
