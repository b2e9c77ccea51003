#include "capture/vault/CaptureHistoryManager.h"

#include "capture/vault/CapturePng.h"
#include "capture/vault/CaptureHistoryRetention.h"
#include "capture/vault/VaultFiles.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "platform/desktop/TrashMover.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"
#include "support/Numeric.h"
#include "support/SharedInstance.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <algorithm>

namespace {

bool hasNameToPush(const CaptureHistoryRecord &record) {
    const QString trimmed = record.title.trimmed();
    return !record.hasGenericTitle() && !trimmed.isEmpty();
}

}  // namespace

CaptureHistoryManager::CaptureHistoryManager(const VaultSettings &settings, UserNotifier *notifier,
                                             const QString &supportDir, QObject *parent)
    : QObject(parent), m_settings(settings), m_notifier(notifier), m_layout(supportDir) {
    m_layout.ensureDirectories();
    m_index = std::make_unique<CaptureHistoryIndexStore>(m_layout);
    m_records = m_index->takeLoadedRecords();
}

CaptureHistoryManager::~CaptureHistoryManager() {
    forgetShared(this);
    m_index.reset();  // finishes the queued write while `this` is whole
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::record(const QUuid &id) const {
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
    if (it == m_records.end()) return std::nullopt;
    return *it;
}

std::vector<CaptureHistoryRecord>::iterator CaptureHistoryManager::find(const QUuid &id) {
    return std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
}

QDateTime CaptureHistoryManager::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CaptureHistoryManager::save() {
    m_index->save(m_records);
}

void CaptureHistoryManager::flush() {
    m_index->flush();
}

// Every change of the list: observers hear of it, then the index is saved.
void CaptureHistoryManager::changed(bool thumbnails) {
    if (thumbnails) Q_EMIT thumbnailsInvalidated();
    Q_EMIT recordsChanged();
    save();
}

// ---------------------------------------------------------------------------
// New captures

QString CaptureHistoryManager::captureFileName(bool isScrollSnip, const QDateTime &now) {
    return QStringLiteral("Quibra ") + (isScrollSnip ? "Scroll Snip" : "Screenshot") + " " +
           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + ".png";
}

std::optional<double> CaptureHistoryManager::dpiProperties(const QImage &image, int pixelWidth) {
    return CapturePng::dpiProperties(image, pixelWidth);
}

std::optional<QSize> CaptureHistoryManager::imagePixelSize(const QString &path) {
    return CapturePng::imagePixelSize(path);
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::recordScreenshot(const QImage &image, bool isScrollSnip) {
    const QDateTime createdAt = now();
    return recordEncodedScreenshot(CapturePng::encode(image), image.deviceIndependentSize(), isScrollSnip, createdAt);
}

void CaptureHistoryManager::recordScreenshotInBackground(
    const QImage &image, bool isScrollSnip, std::function<void(std::optional<CaptureHistoryRecord>)> completion) {
    const QDateTime createdAt = now();  // the moment of the capture, not of the encode
    // QImage is implicitly shared: the worker reads this copy while the caller
    // may go on using its own.
    m_encoder.async([this, image, isScrollSnip, createdAt, completion = std::move(completion)]() mutable {
        std::optional<QByteArray> png = CapturePng::encode(image);
        const QSizeF points = image.deviceIndependentSize();
        // Posted to the store's own thread; dropped if the store is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, png = std::move(png), points, isScrollSnip, createdAt, completion = std::move(completion)] {
                auto record = recordEncodedScreenshot(png, points, isScrollSnip, createdAt);
                if (completion) completion(std::move(record));
            },
            Qt::QueuedConnection);
    });
}

// Writes the PNG to the save folder when automatic saving is on, else (or when
// that folder cannot take it) to Media. nullopt, with a notice, when no file
// could be written.
std::optional<QString> CaptureHistoryManager::writeCaptureFile(const QByteArray &png, const QUuid &id,
                                                               bool isScrollSnip, const QDateTime &createdAt,
                                                               bool *inUserFolder) {
    *inUserFolder = false;
    if (m_settings.autoSaveScreenshots()) {
        const QString name = captureFileName(isScrollSnip, createdAt);
        const VaultFiles::UniqueWrite written = VaultFiles::createUnique(
            m_settings.saveDirectory(), name.chopped(4), QStringLiteral("png"), png, VaultFiles::defaultFileMode());
        if (written.result) {
            *inUserFolder = true;
            return written.path;
        }
        // The capture must not be lost because the save folder is full,
        // gone or read-only: keep it in the vault instead.
        logg(LogArea::history, "recordScreenshot: save folder not writable — " +
                                   safeLogDescription("POSIX", written.result.errorCode) +
                                   "; keeping it in vault storage");
    }
    const QString path = m_layout.mediaPathFor(id);
    const AtomicFile::Result result = AtomicFile::createExclusive(path, png, 0600);
    if (result) return path;
    logg(LogArea::history, "recordScreenshot failed to write PNG — " + safeLogDescription("POSIX", result.errorCode));
    if (m_notifier) {
        m_notifier->send(QStringLiteral("Couldn't Save Capture"),
                         QStringLiteral("The capture couldn't be written to disk. Check the free space and "
                                        "folder permissions, then try again."),
                         m_settings.notificationSoundsEnabled(), true);
    }
    return std::nullopt;
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::recordEncodedScreenshot(const std::optional<QByteArray> &png,
                                                                                   const QSizeF &points,
                                                                                   bool isScrollSnip,
                                                                                   const QDateTime &createdAt) {
    m_layout.ensureDirectories();
    const QUuid id = QUuid::createUuid();
    if (!png) {
        logg(LogArea::history, QStringLiteral("recordScreenshot failed to write PNG"));
        return std::nullopt;
    }
    bool inUserFolder = false;
    const std::optional<QString> target = writeCaptureFile(*png, id, isScrollSnip, createdAt, &inUserFolder);
    if (!target) return std::nullopt;

    logg(LogArea::history, "recordScreenshot " + logDescription(points) + "pt — " +
                               (inUserFolder ? QStringLiteral("user folder") : QStringLiteral("vault storage")));

    CaptureHistoryRecord record;
    record.id = id;
    record.kind = isScrollSnip ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot;
    const std::optional<QString> sourceTitle = m_sourceTitle ? m_sourceTitle() : std::nullopt;
    if (sourceTitle && !sourceTitle->isEmpty()) {
        record.title = *sourceTitle;
        record.titleIsAuto = true;
    } else {
        record.title = isScrollSnip ? QStringLiteral("Scroll Snip") : QStringLiteral("Screenshot");
    }
    record.filePath = *target;
    record.createdAt = createdAt;
    record.width = truncToIntClamped(points.width());
    record.height = truncToIntClamped(points.height());
    insert(record);
    return record;
}

void CaptureHistoryManager::insert(CaptureHistoryRecord record) {
    // Always later on the main thread, even when called there: callers rely
    // on getting the record back before the list changes.
    QMetaObject::invokeMethod(
        this,
        [this, record = std::move(record)]() {
            std::erase_if(m_records, [&](const auto &r) { return r.filePath == record.filePath; });
            m_records.insert(m_records.begin(), record);
            executePrune();
            changed(false);
            if (m_recognizeText && m_settings.textRecognition() && !record.ocrText) m_recognizeText(record);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Retention

bool CaptureHistoryManager::isManaged(const CaptureHistoryRecord &record) const {
    return AppPaths::isInside(record.filePath, mediaDirectory());
}

void CaptureHistoryManager::prune() {
    executePrune();
    Q_EMIT recordsChanged();
}

void CaptureHistoryManager::executePrune() {
    const CaptureHistoryRetention::Policy policy{m_settings.historyRetentionDays(), m_settings.historyMaxItems()};
    CaptureHistoryRetention::Steps steps;
    steps.isManaged = [this](const CaptureHistoryRecord &r) { return isManaged(r); };
    steps.moveToTrash = [this](const CaptureHistoryRecord &r) { return moveBackingFileToTrash(r); };
    steps.removed = [this](const CaptureHistoryRecord &r) { deleteSidecars(r); };
    m_records = CaptureHistoryRetention::prune(m_records, policy, now(), steps);
}

bool CaptureHistoryManager::moveBackingFileToTrash(const CaptureHistoryRecord &record) {
    const QFileInfo info(record.filePath);
    if (!info.exists() && !info.isSymLink()) return true;
    const TrashMover::Result result = TrashMover::moveToTrash(record.filePath);
    if (result.ok) return true;
    logg(LogArea::history, "move to Trash failed — " + safeLogDescription(result.errorDomain, result.errorCode));
    return false;
}

// ---------------------------------------------------------------------------
// Record operations

std::optional<QImage> CaptureHistoryManager::image(const CaptureHistoryRecord &record) const {
    if (!record.isImage()) return std::nullopt;
    QImageReader reader(record.filePath);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    if (record.width > 0 && record.height > 0) {
        image.setDevicePixelRatio(static_cast<double>(image.width()) / static_cast<double>(record.width));
    }
    return image;
}

void CaptureHistoryManager::pushMetadataIfNamed(const QUuid &id) {
    const std::optional<CaptureHistoryRecord> current = record(id);
    if (current && hasNameToPush(*current) && m_syncMetadata) m_syncMetadata(*current);
}

void CaptureHistoryManager::markUploaded(const QString &filePath, const QString &remoteURL) {
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.filePath == filePath; });
    if (it != m_records.end()) markUploaded(it->id, remoteURL);
}

void CaptureHistoryManager::markUploaded(const QUuid &recordID, const QString &remoteURL) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    it->remoteURL = remoteURL;
    changed(false);
    pushMetadataIfNamed(recordID);
}

void CaptureHistoryManager::updateDetails(const QUuid &recordID, const QString &title,
                                          const std::optional<QString> &caption) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    const QString newTitle = title.trimmed();
    if (!newTitle.isEmpty()) {
        it->title = newTitle;
        it->titleIsAuto = false;
    }
    if (caption) {
        const QString newCaption = caption->trimmed();
        it->caption = newCaption.isEmpty() ? std::nullopt : std::optional<QString>(newCaption);
        it->captionIsAuto = false;
    }
    const CaptureHistoryRecord updated = *it;
    changed(false);
    if (m_syncMetadata) m_syncMetadata(updated);
}

void CaptureHistoryManager::sendTrashFailureNotice(int count) {
    if (!m_notifier) return;
    const QString body = QString::number(count) + (count == 1 ? " capture" : " captures") +
                         " stayed in the Vault. Check the file permissions and try again.";
    m_notifier->send(QStringLiteral("Couldn't Move to Trash"), body, m_settings.notificationSoundsEnabled(), true);
}

bool CaptureHistoryManager::deleteRecord(const CaptureHistoryRecord &record) {
    // The caller's copy may be stale: the file may have been relocated, or
    // the record replaced by a newer one of the same file or removed. Only
    // the vault's current record says which file is this capture's; a record
    // that is no longer listed owns no file here, so nothing is touched.
    const auto it = find(record.id);
    if (it == m_records.end()) return true;
    const CaptureHistoryRecord current = *it;
    if (!moveBackingFileToTrash(current)) {
        sendTrashFailureNotice(1);
        return false;
    }
    std::erase_if(m_records, [&](const auto &r) { return r.id == current.id; });
    deleteSidecars(current);
    changed(true);
    return true;
}

int CaptureHistoryManager::clear() {
    std::vector<CaptureHistoryRecord> stayed;
    for (const CaptureHistoryRecord &r : m_records) {
        if (moveBackingFileToTrash(r)) {
            deleteSidecars(r);
        } else {
            stayed.push_back(r);
        }
    }
    m_records = std::move(stayed);
    changed(true);
    const int count = static_cast<int>(m_records.size());
    if (count > 0) sendTrashFailureNotice(count);
    return count;
}

std::optional<QString> CaptureHistoryManager::fileSizeString(const CaptureHistoryRecord &record) const {
    const QFileInfo info(record.filePath);
    if (!info.exists()) return std::nullopt;
    // Decimal units, as file sizes are shown elsewhere on the desktop.
    return QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
}

int64_t CaptureHistoryManager::totalDiskUsageBytes() const {
    int64_t total = 0;
    for (const CaptureHistoryRecord &r : m_records) {
        const QFileInfo info(r.filePath);
        if (info.exists()) total += info.size();
    }
    return total;
}

void CaptureHistoryManager::applyTrim(const QUuid &recordID, int64_t newDuration) {
    auto it = find(recordID);
    if (it == m_records.end()) return;
    it->duration = newDuration;
    changed(true);
}

// ---------------------------------------------------------------------------
// Saved edits and relocation

void CaptureHistoryManager::saveEdits(const EditorEdits &edits, const QImage &flattened, const QUuid &recordID) {
    auto it = find(recordID);
    if (it == m_records.end()) {
        logg(LogArea::history, "saveEdits: no record " + JsonAdapters::uuidString(recordID).left(8));
        return;
    }
    const std::optional<CaptureHistoryRecord> saved = m_savedEdits.save(*it, edits, flattened);
    if (!saved) return;
    *it = *saved;
    changed(true);
}

std::optional<CaptureHistoryManager::Editable> CaptureHistoryManager::editable(
    const CaptureHistoryRecord &record) const {
    return m_savedEdits.editable(record);
}

void CaptureHistoryManager::deleteSidecars(const CaptureHistoryRecord &record) {
    m_savedEdits.deleteSidecars(record);
}

std::vector<CaptureHistoryRecord> CaptureHistoryManager::capturesLiving(const QString &folder) const {
    return CaptureHistoryRelocation::capturesLiving(m_records, folder);
}

void CaptureHistoryManager::saveDirectoryChanged(const QString &from, const QString &to, RelocateMode mode) {
    static const char *const names[] = {"move", "copy", "leave"};
    logg(LogArea::history, QStringLiteral("save location changed — mode ") + names[static_cast<int>(mode)]);
    const CaptureHistoryRelocation::Outcome outcome = CaptureHistoryRelocation::relocate(m_records, from, to, mode);
    if (outcome.changed) Q_EMIT recordsChanged();
    if (outcome.attempted) save();
    Q_EMIT thumbnailsInvalidated();
    if (m_syncFolders) m_syncFolders();
}
