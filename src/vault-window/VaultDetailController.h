#pragma once

#include "capture/vault/CaptureHistoryRecord.h"
#include "vault-window/RecordRowDelegate.h"
#include "vault-window/VaultDetailActions.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class CaptureHistoryManager;
class ExpandedImageOverlay;
class ExpandedVideoOverlay;
class VaultDetailPane;
class VaultProcessing;
class VaultRecorder;
class VaultVideoUploads;

// Drives the detail pane for the window: works out what the shown capture
// looks like (describeDetail) from the store and the upload, processing
// and recorder services, runs the pane's actions, resets the zoom and
// watches a hosted video when another capture shows, and opens and closes
// the full-window overlays over `host`. Main thread only.
class VaultDetailController : public QObject {
    Q_OBJECT
public:
    struct Services {
        Services(CaptureHistoryManager &h, VaultDetailActions::Services a) : history(h), actions(std::move(a)) {}
        CaptureHistoryManager &history;
        std::function<QString(const QDateTime &)> dateText;
        // The window's services (uploads, processing, recorder among them)
        // and the store's operations on a record.
        VaultDetailActions::Services actions;
    };

    // The window's services, the store's operations on a record, and
    // `deleteRecord` (which also moves the window's selection on).
    static Services servicesFor(CaptureHistoryManager &history, const VaultWindowServices &window,
                                VaultDetailActions::RecordCall deleteRecord);

    VaultDetailController(Services services, VaultDetailPane &pane, QWidget &host, QObject *parent = nullptr);
    ~VaultDetailController() override;

    // The window's selected record (it may change under the controller).
    std::function<const CaptureHistoryRecord *()> selected;

    // Shows `record` (or the empty state) as things stand now.
    void show(const CaptureHistoryRecord *record);
    VaultDetail::Input inputFor(const CaptureHistoryRecord &record);

    std::optional<QUuid> uploadingID() const { return m_actions->uploadingID(); }
    std::optional<VaultDetail::FailedUpload> stoppedVideoUpload(const CaptureHistoryRecord &record) const;
    // A video whose file changed after it was uploaded: its link shows an
    // earlier version.
    bool hostsEarlierVersion(const CaptureHistoryRecord &record) const;
    // The marks of a record's row and card: uploading now, or a video whose
    // upload failed or whose link shows an earlier version (never the plain
    // "uploaded" mark).
    RecordRowDelegate::Status uploadMarks(const CaptureHistoryRecord &record) const;
    double zoom() const { return m_zoom; }
    VaultDetailActions *actions() const { return m_actions; }

    // The overlays: at most one shows; opening one closes the other, and
    // the inline player pauses while either is open.
    void expandImage(const CaptureHistoryRecord &record);
    void expandVideo(const QString &path);
    void closeOverlays();
    ExpandedImageOverlay *imageOverlay() const;
    ExpandedVideoOverlay *videoOverlay() const;

    // A capture file was rewritten (an edit saved over it, a trim): its size
    // is read again at the next update.
    void forgetShownFile() { m_file.reset(); }

Q_SIGNALS:
    // The services changed: the window should show its selection again.
    void refreshWanted();

private:
    void setZoom(double zoom);

    Services m_s;
    VaultDetailPane &m_pane;
    QWidget &m_host;
    VaultDetailActions *m_actions;
    double m_zoom = 1.0;
    std::optional<QUuid> m_shownID;
    // The shown record's file size and existence, read once per record.
    struct ShownFile {
        QUuid id;
        QString path;
        std::optional<int64_t> duration;  // a re-trim replaces the file in place and sets a new one
        std::optional<QString> size;
        bool exists = false;
    };
    std::optional<ShownFile> m_file;
    QPointer<QWidget> m_imageOverlay;
    QPointer<QWidget> m_videoOverlay;
};
