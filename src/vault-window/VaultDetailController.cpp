/*
 * Sits between the window's selection, the services and the detail pane. A change in a service
 * emits refreshWanted(); the window answers with show(), which gathers an Input, has it described
 * and gives the result to the pane. Requests from the pane go the other way, to VaultDetailActions
 * or to the overlays, using the record selected at that moment. m_shownID tells a new record from
 * a refresh of the same one, and m_file spares the disk on refreshes.
 */
#include "vault-window/VaultDetailController.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "core/AppEvents.h"
#include "vault-window/ExpandedImageOverlay.h"
#include "vault-window/ExpandedVideoOverlay.h"
#include "vault-window/VaultDetailPane.h"
#include "vault-window/VaultDetailSources.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

using VaultDetail::Action;

// The closures keep a reference to the history, which must outlive them. dateText is left unset
// for the caller to fill in; without it inputFor() falls back to the plain date text.
VaultDetailController::Services VaultDetailController::servicesFor(CaptureHistoryManager &history,
                                                                   const VaultWindowServices &window,
                                                                   VaultDetailActions::RecordCall deleteRecord) {
    VaultDetailActions::Services a(window);
    a.copy = [&history](const CaptureHistoryRecord &r) { history.copy(r); };
    a.copyText = [&history](const CaptureHistoryRecord &r) { history.copyText(r); };
    a.uploadImage = [&history](const CaptureHistoryRecord &r, const QString &key,
                               std::function<void(SnipUploadResult)> done) {
        history.uploadImage(r, key, std::move(done));
    };
    a.deleteRecord = std::move(deleteRecord);
    return Services{history, std::move(a)};
}

VaultDetailController::VaultDetailController(Services services, VaultDetailPane &pane, QWidget &host, QObject *parent)
    : QObject(parent), m_s(std::move(services)), m_pane(pane), m_host(host) {
    // The defaults must be in place before VaultDetailActions is made, as it takes its own copy of
    // the services: a function set in m_s.actions later would not reach it.
    VaultDetailActions::Services &a = m_s.actions;
    if (!a.openSettings)
        a.openSettings = [](const QString &tab) { Q_EMIT AppEvents::shared().openSettingsWindow(tab); };
    if (!a.copyPlainText)
        a.copyPlainText = [](const QString &text) {
            if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
        };
    if (!a.openUrl) a.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    m_actions = new VaultDetailActions(a, this);

    auto refresh = [this] { Q_EMIT refreshWanted(); };
    connect(m_actions, &VaultDetailActions::uploadingChanged, this, refresh);
    if (m_s.actions.uploads) connect(m_s.actions.uploads, &VaultVideoUploads::changed, this, refresh);
    if (m_s.actions.processing) connect(m_s.actions.processing, &VaultProcessing::changed, this, refresh);
    if (m_s.actions.recorder) connect(m_s.actions.recorder, &VaultRecorder::changed, this, refresh);

    // Hands on a copy, because an action such as delete can change the store or the selection
    // while the record is still in use. With nothing selected, nothing runs.
    auto withSelected = [this](auto fn) {
        if (const CaptureHistoryRecord *record = selected ? selected() : nullptr) fn(CaptureHistoryRecord(*record));
    };
    connect(&m_pane, &VaultDetailPane::actionRequested, this, [this, withSelected](Action action) {
        withSelected([this, action](const CaptureHistoryRecord &record) { m_actions->run(action, record); });
    });
    connect(&m_pane, &VaultDetailPane::zoomRequested, this, &VaultDetailController::setZoom);
    connect(&m_pane, &VaultDetailPane::expandImageRequested, this,
            [this, withSelected] { withSelected([this](const CaptureHistoryRecord &r) { expandImage(r); }); });
    connect(&m_pane, &VaultDetailPane::copyLinkRequested, m_actions, &VaultDetailActions::copyLink);
    connect(&m_pane, &VaultDetailPane::openLinkRequested, m_actions, &VaultDetailActions::openLink);
    // Links from the preview take the same route as those of the pane, so both pass the web
    // address check.
    connect(m_pane.preview(), &PreviewArea::openInBrowser, m_actions, &VaultDetailActions::openLink);
    connect(m_pane.preview(), &PreviewArea::expandVideo, this, &VaultDetailController::expandVideo);
}

// The overlays are children of the host, not of this object, and would otherwise stay open with
// nothing to close them.
VaultDetailController::~VaultDetailController() {
    closeOverlays();
}

VaultDetail::Input VaultDetailController::inputFor(const CaptureHistoryRecord &record) {
    VaultDetail::Input in;
    in.record = record;
    // The file is looked at once per shown record (and again when it moves
    // or is trimmed), not at every update of the chips.
    if (!m_file || m_file->id != record.id || m_file->path != record.filePath || m_file->duration != record.duration) {
        // A change to the file that alters neither its path nor the record's duration goes
        // unnoticed here; forgetShownFile() must be called for it.
        m_file = ShownFile{record.id, record.filePath, record.duration, m_s.history.fileSizeString(record),
                           QFileInfo(record.filePath).isFile()};
    }
    in.fileSize = m_file->size;
    in.fileExists = m_file->exists;
    in.dateText = m_s.dateText ? m_s.dateText(record.createdAt) : record.createdAt.toString();
    const bool video = record.kind == CaptureHistoryKind::video;
    if (m_s.actions.uploads) {
        in.activeUpload = m_s.actions.uploads->activeUpload(record.filePath);
        // A stopped upload is asked for only without a link, an earlier version only with one, so
        // the two never describe the same video at once.
        if (video && !record.remoteURL) in.failedUpload = m_s.actions.uploads->failedUpload(record.filePath);
        if (video && record.remoteURL)
            in.hostsEarlierVersion = m_s.actions.uploads->hostsEarlierVersion(record.filePath, *record.remoteURL);
    }
    if (m_s.actions.processing && video && record.remoteURL)
        in.processing = m_s.actions.processing->state(VaultDetail::videoID(*record.remoteURL));
    in.uploadingID = m_actions->uploadingID();
    in.trimBlocked = m_s.actions.recorder && m_s.actions.recorder->hasPendingRecording();
    return in;
}

void VaultDetailController::show(const CaptureHistoryRecord *record) {
    if (!record) {
        // With the id forgotten, selecting the same record again counts as a new one: its zoom is
        // reset and its processing watched again.
        m_shownID.reset();
        m_file.reset();
        m_pane.show(nullptr, {});
        return;
    }
    // An empty m_shownID differs from every id, so the first record shown is a new one too.
    const bool other = m_shownID != record->id;
    m_shownID = record->id;
    if (other) setZoom(1.0);
    const VaultDetail::Description description = VaultDetail::describeDetail(inputFor(*record));
    m_pane.show(record, description);
    // Not repeated on refreshes: a processing change leads back to this method and would ask for
    // the watch each time.
    if (other) m_actions->watch(description);
}

std::optional<VaultDetail::FailedUpload> VaultDetailController::stoppedVideoUpload(
    const CaptureHistoryRecord &record) const {
    // Covers pauses and interruptions as well as failures; callers tell them apart by the stop
    // value.
    if (!m_s.actions.uploads || record.kind != CaptureHistoryKind::video || record.remoteURL) return std::nullopt;
    return m_s.actions.uploads->failedUpload(record.filePath);
}

bool VaultDetailController::hostsEarlierVersion(const CaptureHistoryRecord &record) const {
    return m_s.actions.uploads && record.kind == CaptureHistoryKind::video && record.remoteURL &&
           m_s.actions.uploads->hostsEarlierVersion(record.filePath, *record.remoteURL);
}

void VaultDetailController::setZoom(double zoom) {
    m_zoom = zoom;
    m_pane.setZoom(zoom);
}

void VaultDetailController::expandImage(const CaptureHistoryRecord &record) {
    // An image does not take the place of an open video, whereas expandVideo() replaces whichever
    // overlay is showing.
    if (!record.isImage() || m_videoOverlay) return;
    closeOverlays();
    // The inline player is paused before the overlay appears, so the two do not play over each
    // other.
    m_pane.preview()->pausePlayback();
    auto *overlay = new ExpandedImageOverlay(record, &m_host);
    connect(overlay, &ExpandedOverlay::closeRequested, this, &VaultDetailController::closeOverlays);
    m_imageOverlay = overlay;
    overlay->present();
}

void VaultDetailController::expandVideo(const QString &path) {
    closeOverlays();
    m_pane.preview()->pausePlayback();
    auto *overlay = new ExpandedVideoOverlay(path, &m_host);
    connect(overlay, &ExpandedOverlay::closeRequested, this, &VaultDetailController::closeOverlays);
    m_videoOverlay = overlay;
    overlay->present();
}

void VaultDetailController::closeOverlays() {
    // The pointers are guarded, so an overlay that was already deleted along with the host reads
    // as null and is skipped.
    for (QPointer<QWidget> *overlay : {&m_videoOverlay, &m_imageOverlay}) {
        if (!*overlay) continue;
        // Hiding pauses its player at once; the widget goes later, as its
        // close button may be what led here.
        (*overlay)->hide();
        (*overlay)->deleteLater();
        *overlay = nullptr;
    }
}

ExpandedImageOverlay *VaultDetailController::imageOverlay() const {
    // Gives null when no overlay is open, as the cast passes a null pointer through.
    return qobject_cast<ExpandedImageOverlay *>(m_imageOverlay.data());
}

ExpandedVideoOverlay *VaultDetailController::videoOverlay() const {
    return qobject_cast<ExpandedVideoOverlay *>(m_videoOverlay.data());
}

RecordRowDelegate::Status VaultDetailController::uploadMarks(const CaptureHistoryRecord &record) const {
    RecordRowDelegate::Status status;
    const std::optional<QUuid> uploading = uploadingID();
    status.isUploading = uploading && *uploading == record.id;
    const std::optional<VaultDetail::FailedUpload> stopped = stoppedVideoUpload(record);
    // The failed and paused marks exclude each other: a stopped upload needs a video without a
    // link, an earlier version one with a link. An upload paused at 40% sets only uploadPaused,
    // and so does an interrupted one.
    status.uploadFailed =
        (stopped && stopped->stop == VaultDetail::FailedUpload::Stop::failed) || hostsEarlierVersion(record);
    status.uploadPaused = stopped && stopped->stop != VaultDetail::FailedUpload::Stop::failed;
    return status;
}
