#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "capture/vault/SnipUploader.h"
#include "vault-window/VaultDetailDescription.h"
#include "vault-window/VaultWindowServices.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// The actions of the detail pane on the shown capture, and the image upload
// it runs. The store, the editor, the folder view, the clipboard and the
// browser are reached through the services, so tests hand in fakes.
// Main thread only.
class VaultDetailActions : public QObject {
    Q_OBJECT
public:
    using UploadImage =
        std::function<void(const CaptureHistoryRecord &, const QString &apiKey, std::function<void(SnipUploadResult)>)>;
    using RecordCall = std::function<void(const CaptureHistoryRecord &)>;

    // The window's services, and the store's operations on a record.
    struct Services : VaultWindowServices {
        explicit Services(VaultWindowServices window = {}) : VaultWindowServices(std::move(window)) {}
        RecordCall copy;
        RecordCall copyText;
        UploadImage uploadImage;
        // Moves the capture to the Trash and moves the selection on.
        RecordCall deleteRecord;
    };

    explicit VaultDetailActions(Services services, QObject *parent = nullptr);

    void run(VaultDetail::Action action, const CaptureHistoryRecord &record);
    // Uploads an image record: without an API key the preferences open on
    // the Account tab instead.
    void upload(const CaptureHistoryRecord &record);
    void copyLink(const QString &text);
    // Opens an http or https link; anything else is refused.
    bool openLink(const QUrl &url);
    // Starts watching the hosted video's processing, once per shown record.
    void watch(const VaultDetail::Description &description);

    std::optional<QUuid> uploadingID() const { return m_uploadingID; }
    const Services &services() const { return m_s; }

Q_SIGNALS:
    void uploadingChanged();

private:
    Services m_s;
    std::optional<QUuid> m_uploadingID;
};
