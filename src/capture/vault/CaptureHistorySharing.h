#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/SnipUploader.h"

#include <QPointer>
#include <QString>

#include <functional>

class CaptureHistoryManager;
class ClipboardWriter;
class UserNotifier;

// The vault's Copy and Upload of one record: a link, the image or the file
// goes to the clipboard; an image record is uploaded as a snip and its link
// stored on the record. Part of CaptureHistoryManager, which forwards its
// copy() and uploadImage() here. Main thread only.
class CaptureHistorySharing {
public:
    CaptureHistorySharing(CaptureHistoryManager &store, ClipboardWriter &clipboard, SnipUploader &uploader,
                          UserNotifier *notifier);

    // The link when the record has one; else the image (read and offered as
    // PNG off the main thread); else the file itself when it exists; else
    // nothing. Each with its notice.
    void copy(const CaptureHistoryRecord &record);
    // Uploads the record's image. `completion` runs on the main thread with
    // the link or the error; on success the link is stored on the record
    // and put on the clipboard first.
    void uploadImage(const CaptureHistoryRecord &record, const QString &apiKey,
                     std::function<void(SnipUploadResult)> completion);

private:
    void copyFileOrNothing(const CaptureHistoryRecord &record);
    void tell(const QString &title, const QString &body);

    QPointer<CaptureHistoryManager> m_store;
    QPointer<ClipboardWriter> m_clipboard;
    SnipUploader &m_uploader;
    UserNotifier *m_notifier;
};
