/*
 * Takes a still capture from recording to its post-capture action and then serves the card. show()
 * hands the image to the vault, handleRecorded() runs the action chosen in the settings, and an
 * upload goes from startUpload() to finishUpload() by way of a queued call on the main thread. The
 * shown item and the set of uploading item ids are the shared state; they are edited through
 * changeState(), which signals only real changes. A single pending task closes the card, so it has
 * to be dropped before another card takes over.
 */
#include "capture/QuickAccessOverlayManager.h"

#include "capture/DelayedTaskScheduler.h"
#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/ClipboardWriter.h"
#include "core/SettingsModel.h"
#include "support/AppLog.h"
#include "support/EnumTexts.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace {

// Spaces and tabs only: a title that says nothing.
bool isBlank(const QString &text) {
    // An empty text counts as blank too, since all_of holds over nothing; a line break counts as
    // text.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

}  // namespace

// m_output is built from m_s, because `services` has already been moved from. This relies on m_s
// being declared before m_output in the class.
QuickAccessOverlayManager::QuickAccessOverlayManager(Services services, QObject *parent)
    : QObject(parent),
      m_s(std::move(services)),
      m_output({m_s.settings, m_s.clipboard, m_s.notifier, m_s.chooseSavePath, m_s.clock}) {
    // Real timers are made only when no scheduler is handed in. An injected one stays the caller's
    // and has to outlive the pending task.
    if (!m_s.scheduler) m_ownScheduler = std::make_unique<TimerTaskScheduler>();
    m_scheduler = m_s.scheduler ? m_s.scheduler : m_ownScheduler.get();
}

QuickAccessOverlayManager::~QuickAccessOverlayManager() {
    // The pending close goes first, while the scheduler that runs it still exists.
    m_autoCloseWorkItem.reset();
    forgetShared(this);
}

// Asked afresh at each use, as the vault may open later than this object is built. A missing
// function and a closed vault both give null, so callers test for it.
CaptureHistoryManager *QuickAccessOverlayManager::vault() const {
    return m_s.vault ? m_s.vault() : nullptr;
}

std::shared_ptr<CaptureScreenshotWriter::FileAhead> QuickAccessOverlayManager::prepareFileAhead() {
    CaptureHistoryManager *store = vault();
    return store ? store->prepareFileAhead(false) : nullptr;
}

// Speaks of the shown card only: an earlier card's id may still be in the set while this returns
// false.
bool QuickAccessOverlayManager::isUploading() const {
    return m_currentItem && m_uploadingItems.contains(m_currentItem->id);
}

// Applies a change of the item or the uploads and publishes what changed.
void QuickAccessOverlayManager::changeState(const std::function<void()> &change) {
    // Items are compared by id, so replacing the item with one of the same id emits nothing. The
    // signals go out after the change, so slots read the new state.
    const std::optional<QUuid> itemBefore = m_currentItem ? std::optional<QUuid>(m_currentItem->id) : std::nullopt;
    // A mere swap of cards can flip this: with card A uploading, showing card B gives true before
    // and false after, and isUploadingChanged goes out although no upload has ended.
    const bool uploadingBefore = isUploading();
    change();
    const std::optional<QUuid> itemAfter = m_currentItem ? std::optional<QUuid>(m_currentItem->id) : std::nullopt;
    if (itemBefore != itemAfter) Q_EMIT currentItemChanged();
    if (uploadingBefore != isUploading()) Q_EMIT isUploadingChanged();
}

void QuickAccessOverlayManager::setCurrentItem(std::optional<QuickAccessItem> item) {
    changeState([&] { m_currentItem = std::move(item); });
}

// No id, a closed vault and an unknown record all give nullopt; the copy is then made without a
// file path.
std::optional<QString> QuickAccessOverlayManager::recordFile(const std::optional<QUuid> &recordID) const {
    if (!recordID) return std::nullopt;
    CaptureHistoryManager *store = vault();
    const auto record = store ? store->record(*recordID) : std::nullopt;
    return record ? std::optional<QString>(record->filePath) : std::nullopt;
}

// ---------------------------------------------------------------------------
// A new capture

void QuickAccessOverlayManager::show(const QImage &image, bool isScrollSnip, const std::optional<QString> &sourceTitle,
                                     const QList<QRect> &ownWindows, const QByteArray &desktopPng,
                                     std::function<void()> recorded) {
    CaptureHistoryManager *store = vault();
    if (!store) {
        logg(LogArea::capture, QStringLiteral("capture not recorded — the vault is not open yet"));
        // Later, as with a recorded capture: callers see one order of events.
        QMetaObject::invokeMethod(
            this,
            [this, image, isScrollSnip, recorded] {
                // The manager is the context object of this queued call, so Qt drops the call if
                // the manager is destroyed first.
                if (recorded) recorded();
                handleRecorded(image, isScrollSnip, std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    // Recorded first, with its PNG encoded on the vault's worker; the rest
    // follows once the file is on disk.
    QPointer<QuickAccessOverlayManager> self(this);
    store->recordScreenshotInBackground(
        image, isScrollSnip,
        [self, image, isScrollSnip, recorded = std::move(recorded)](std::optional<CaptureHistoryRecord> record) {
            // Runs even when the manager is gone by now; only the post-capture action depends on
            // it.
            if (recorded) recorded();
            if (self) self->handleRecorded(image, isScrollSnip, std::move(record));
        },
        sourceTitle, ownWindows, desktopPng);
}

// The action runs without a record too; the later steps then get no record id and no file path.
void QuickAccessOverlayManager::handleRecorded(const QImage &image, bool isScrollSnip,
                                               std::optional<CaptureHistoryRecord> record) {
    // The earlier card's countdown has to end here: its task dismisses whatever card is shown, so
    // it would close the new one early.
    m_autoCloseWorkItem.reset();
    const PostCaptureAction action = m_s.settings.postCaptureAction();
    const std::optional<QUuid> recordID = record ? std::optional<QUuid>(record->id) : std::nullopt;
    const std::optional<QString> pngFile = record ? std::optional<QString>(record->filePath) : std::nullopt;

    // copyOnly is left out because its own case below copies the image; otherwise it would be
    // copied twice.
    if (action != PostCaptureAction::copyOnly && m_s.settings.autoCopyScreenshots()) {
        m_output.copy(image, pngFile);
    }
    logg(LogArea::capture, QStringLiteral("post-capture action: ") + enumText(action));

    switch (action) {
        case PostCaptureAction::showOverlay: {
            // The fresh id makes changeState() see a new item even when the same picture is shown
            // again.
            QuickAccessItem item{QUuid::createUuid(), image, isScrollSnip, m_output.now(), recordID};
            // Cleared before the card is published: a slot on currentItemChanged may call
            // cardHeldBack(), and scheduleAutoDismiss() then finds the flag set and starts
            // nothing. Left over from an earlier card, the flag would keep this one from ever
            // counting down.
            m_countdownWaits = false;
            setCurrentItem(std::move(item));
            scheduleAutoDismiss(m_s.settings.quickAccessAutoDismissSeconds());
            break;
        }
        case PostCaptureAction::openEditor:
            // An earlier card goes away here, as in every case below that shows no card of its
            // own.
            setCurrentItem(std::nullopt);
            if (onOpenEditor) onOpenEditor(image, isScrollSnip, recordID);
            break;
        case PostCaptureAction::uploadToCloud:
            setCurrentItem(std::nullopt);
            // No card is tied to this upload, so isUploading() stays false while it runs.
            performUpload(image, recordID, isScrollSnip);
            break;
        case PostCaptureAction::copyOnly:
            setCurrentItem(std::nullopt);
            m_output.copy(image, pngFile);
            break;
        case PostCaptureAction::saveOnly:
            setCurrentItem(std::nullopt);
            m_output.announceSaved(image, record);
            break;
    }
    // For an upload this means started, not finished.
    Q_EMIT captureHandled();
}

void QuickAccessOverlayManager::cardHeldBack() {
    if (!m_currentItem) return;
    m_autoCloseWorkItem.reset();
    m_countdownWaits = true;
}

void QuickAccessOverlayManager::cardShown() {
    // The exchange reads and clears the flag in one step, so a second cardShown() does not restart
    // a running countdown.
    if (!m_currentItem || !std::exchange(m_countdownWaits, false)) return;
    scheduleAutoDismiss(m_s.settings.quickAccessAutoDismissSeconds());
}

void QuickAccessOverlayManager::scheduleAutoDismiss(int seconds) {
    // Zero or less means no countdown: the card stays until something else dismisses it.
    if (seconds <= 0 || m_countdownWaits) return;
    QPointer<QuickAccessOverlayManager> self(this);
    m_autoCloseWorkItem = m_scheduler->schedule(std::chrono::seconds(seconds), [self] {
        // A card whose upload runs stays; the upload's end decides.
        if (!self || self->isUploading()) return;
        // With 10 seconds set and an upload that takes 12, the task fires at 10 and does nothing;
        // success dismisses the card at 12, while a failure leaves it up without a countdown.
        self->dismiss();
    });
}

// A running upload is not cancelled: its id stays in the set until finishUpload() removes it.
void QuickAccessOverlayManager::dismiss() {
    m_autoCloseWorkItem.reset();
    setCurrentItem(std::nullopt);
}

// ---------------------------------------------------------------------------
// Copy

void QuickAccessOverlayManager::copyCurrentImage() {
    if (!m_currentItem) return;
    // The image is a reference into the current item, so the copy has to come before dismiss()
    // clears that item.
    m_output.copy(m_currentItem->image, recordFile(m_currentItem->historyRecordID));
    dismiss();
}

void QuickAccessOverlayManager::saveCurrentImage() {
    if (!m_currentItem) return;
    m_output.saveAs(m_currentItem->image);
    // The card goes as soon as the dialog is up, without waiting for the user.
    dismiss();
}

// ---------------------------------------------------------------------------
// Upload

void QuickAccessOverlayManager::uploadCurrentImage() {
    // One card cannot start a second upload while its first runs, but a newer card can start its
    // own, hence a set of ids.
    if (!m_currentItem || isUploading()) return;
    // A local copy, because startUpload() emits signals whose slots may replace the current item
    // while its image is still needed.
    const QuickAccessItem item = *m_currentItem;
    startUpload(item.image, item.historyRecordID, item.isScrollSnip, item.id, {});
}

void QuickAccessOverlayManager::performUpload(const QImage &image, std::optional<QUuid> recordID, bool isScrollSnip,
                                              std::function<void(SnipUploadResult)> completion) {
    startUpload(image, recordID, isScrollSnip, std::nullopt, std::move(completion));
}

void QuickAccessOverlayManager::startUpload(const QImage &image, std::optional<QUuid> recordID, bool isScrollSnip,
                                            std::optional<QUuid> itemID,
                                            std::function<void(SnipUploadResult)> completion) {
    // A key of nothing but white space counts as missing.
    const QString apiKey = m_s.settings.licenseKey().trimmed();
    if (apiKey.isEmpty()) {
        m_output.tell(QStringLiteral("API Key Required"),
                      QStringLiteral("Add your Quibra API key in Preferences to upload snips."), m_output.sounds(),
                      true);
        if (completion) {
            // Called directly, before startUpload() returns, unlike the uploader's answers, which
            // come through the event queue.
            completion(SnipUploadResult::failure(
                {QStringLiteral("QuickAccessOverlay"), 0, QStringLiteral("API Key is required.")}));
        }
        return;
    }
    // The upload belongs to the card that started it (if any): its end
    // neither clears a newer card's busy button nor dismisses a newer card.
    if (itemID) changeState([&] { m_uploadingItems.insert(*itemID); });

    // A record inserted on a later turn is not listed yet: then no names go out.
    CaptureHistoryManager *store = vault();
    const auto record = (recordID && store) ? store->record(*recordID) : std::nullopt;
    std::optional<QString> title;
    // The title is sent as it stands, untrimmed, or not at all: three spaces send none. The
    // caption goes out even when the title is held back.
    if (record && !record->hasGenericTitle() && !isBlank(record->title)) title = record->title;
    const std::optional<QString> caption = record ? record->caption : std::nullopt;
    const std::optional<QString> subtitle =
        isScrollSnip ? std::optional<QString>(QStringLiteral("Scroll Snip")) : std::nullopt;

    QPointer<QuickAccessOverlayManager> self(this);
    // The image travels with the callback for the fallback copy after a failure; QImage shares its
    // pixels, so this is cheap. The callback serves one answer, as the first call moves
    // `completion` out of it.
    m_s.uploader.uploadSnip(
        image, apiKey, subtitle, title, caption,
        [self, image, recordID, itemID, completion = std::move(completion)](SnipUploadResult result) mutable {
            // The uploader answers on any thread.
            QMetaObject::invokeMethod(
                qApp,
                [self, image, recordID, itemID, completion = std::move(completion), result = std::move(result)] {
                    // Posted to qApp rather than to the manager, so `completion` still runs when
                    // the manager is gone. The pointer is tested here, on the main thread.
                    if (self) self->finishUpload(image, recordID, itemID, result);
                    if (completion) completion(result);
                },
                Qt::QueuedConnection);
        });
}

void QuickAccessOverlayManager::finishUpload(const QImage &image, std::optional<QUuid> recordID,
                                             std::optional<QUuid> itemID, const SnipUploadResult &result) {
    // Comes first, for success and failure alike, so that the card does not stay busy on either
    // path.
    if (itemID) changeState([&] { m_uploadingItems.remove(*itemID); });
    if (!result.ok()) {
        // The log gets the error's domain and code; the description goes into the message to the
        // user.
        logg(LogArea::cloud, "snip upload failed — " + safeLogDescription(result.error.domain, result.error.code));
        // Nothing is lost: a copy goes to the user's folder.
        m_output.writeToSaveFolder(image, QStringLiteral("snip-fallback"), {});
        m_output.tell(QStringLiteral("Upload Failed"), result.error.description, m_output.sounds(), true);
        // The card, if still shown, can start the upload again, since its id has left the set.
        return;
    }
    if (recordID) {
        if (CaptureHistoryManager *store = vault()) store->markUploaded(*recordID, *result.link);
    }
    m_s.clipboard.setText(*result.link);
    m_output.tell(QStringLiteral("Snip Uploaded ✓"), QStringLiteral("Link copied to clipboard."), m_output.sounds(),
                  false);
    if (itemID && m_currentItem && m_currentItem->id == *itemID) dismiss();
}
