#include "capture/vault/CaptureHistoryManager.h"

#include "support/AppLog.h"
#include "core/SettingsModel.h"
#include "core/UserNotifier.h"
#include "capture/vault/CaptureHistoryIndex.h"
#include "capture/vault/CapturePng.h"
#include "platform/desktop/TrashMover.h"
#include "capture/vault/VaultFiles.h"
#include "support/AtomicFile.h"
#include "support/Numeric.h"
#include "support/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

SharedInstance<CaptureHistoryManager> g_shared;

// The settings' own default for the number of kept captures. A stored value
// below 1 would otherwise remove every capture in Media, the new one too.
constexpr int kDefaultHistoryMaxItems = 150;

void setMode(const QString &path, int mode) {
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

}  // namespace

CaptureHistoryManager::CaptureHistoryManager(SettingsModel &settings, UserNotifier *notifier, const QString &supportDir,
                                             QObject *parent)
    : QObject(parent),
      m_settings(settings),
      m_notifier(notifier),
      m_root(QDir::cleanPath(supportDir + "/CaptureHistory")) {
    ensureDirectories();
    load();
    // Created after load(): the worker must see the final preservation state.
    m_writer = std::make_unique<CaptureHistoryIndexWriter>(indexPath(), [this] { return prepareIndexWrite(); });
}

CaptureHistoryManager::~CaptureHistoryManager() {
    g_shared.forget(this);
    m_writer.reset();  // finishes the queued write while `this` is whole
}

CaptureHistoryManager &CaptureHistoryManager::shared() {
    Q_ASSERT(g_shared.has());
    return *g_shared.get();
}

bool CaptureHistoryManager::hasShared() {
    return g_shared.has();
}

void CaptureHistoryManager::setShared(CaptureHistoryManager *manager) {
    g_shared.set(manager);
}

std::optional<CaptureHistoryRecord> CaptureHistoryManager::record(const QUuid &id) const {
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
    if (it == m_records.end()) return std::nullopt;
    return *it;
}

std::vector<CaptureHistoryRecord>::iterator CaptureHistoryManager::find(const QUuid &id) {
    return std::find_if(m_records.begin(), m_records.end(), [&](const auto &r) { return r.id == id; });
}

QString CaptureHistoryManager::originalPathFor(const QUuid &id) const {
    return originalsDirectory() + "/" + JsonAdapters::uuidString(id) + ".png";
}

QString CaptureHistoryManager::editsPathFor(const QUuid &id) const {
    return editsDirectory() + "/" + JsonAdapters::uuidString(id) + ".json";
}

QDateTime CaptureHistoryManager::now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

void CaptureHistoryManager::setRecords(std::vector<CaptureHistoryRecord> records) {
    m_records = std::move(records);
}

// ---------------------------------------------------------------------------
// Folders and the index

void CaptureHistoryManager::ensureDirectories() const {
    for (const QString &dir : {m_root, mediaDirectory(), originalsDirectory(), editsDirectory()}) {
        AppPaths::ensurePrivateDir(dir);
    }
    if (QFileInfo::exists(indexPath())) setMode(indexPath(), 0600);
}

void CaptureHistoryManager::load() {
    const QString path = indexPath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;

    // Mapped rather than read: a large index then costs no copy and no fresh
    // buffer to fault in. The store replaces the index by rename, so the
    // mapped file never changes underneath.
    QFile file(path);
    std::optional<QByteArray> bytes;
    int error = 0;
    uchar *mapped = nullptr;
    errno = 0;
    if (file.open(QIODevice::ReadOnly)) {
        mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr;
        bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()) : file.readAll();
        if (!mapped && file.error() != QFileDevice::NoError) bytes.reset();
    }
    if (!bytes) error = errno ? errno : EIO;
    if (!bytes) {
        logg(LogArea::history, "index unreadable — " + safeLogDescription("POSIX", error));
        m_preserve = Preserve::moveAside;
    } else {
        CaptureHistoryIndexDecode decoded = CaptureHistoryIndex::decode(*bytes);
        if (!decoded.isArray) {
            logg(LogArea::history, QStringLiteral("index unreadable — not a list of records"));
            m_preserve = Preserve::moveAside;
        } else if (!decoded.isComplete()) {
            logg(LogArea::history, QStringLiteral("index partly unreadable — %1 read, %2 skipped, %3 duplicates%4")
                                       .arg(decoded.records.size())
                                       .arg(decoded.skipped)
                                       .arg(decoded.duplicates)
                                       .arg(decoded.truncated ? QStringLiteral(", cut short") : QString()));
            m_preserve = Preserve::copyAside;
        }
        m_records = std::move(decoded.records);
    }
    bytes.reset();
    if (mapped) file.unmap(mapped);
    file.close();
    prepareIndexWrite();
}

// Runs at load and on the writer's worker before each write. An index that
// could not be read completely is kept under another name first, so a save
// never destroys records that are still on disk.
bool CaptureHistoryManager::prepareIndexWrite() {
    ensureDirectories();
    if (m_preserve == Preserve::none) return true;
    const QString kept =
        m_preserve == Preserve::moveAside ? AtomicFile::setAside(indexPath()) : VaultFiles::keepCopyAside(indexPath());
    if (kept.isEmpty()) {
        logg(LogArea::history, QStringLiteral("index not saved — the unreadable index could not be set aside"));
        return false;
    }
    logg(LogArea::history, "unreadable index set aside as " + QFileInfo(kept).fileName());
    m_preserve = Preserve::none;
    return true;
}

void CaptureHistoryManager::save() {
    // The snapshot shares every text with the live list; encoding and the
    // disk write happen on the writer's worker.
    m_writer->submit(m_records);
}

void CaptureHistoryManager::flush() {
    m_writer->flush();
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

std::optional<CaptureHistoryRecord> CaptureHistoryManager::recordEncodedScreenshot(const std::optional<QByteArray> &png,
                                                                                   const QSizeF &points,
                                                                                   bool isScrollSnip,
                                                                                   const QDateTime &createdAt) {
    ensureDirectories();
    const QUuid id = QUuid::createUuid();
    if (!png) {
        logg(LogArea::history, QStringLiteral("recordScreenshot failed to write PNG"));
        return std::nullopt;
    }

    QString target;
    bool inUserFolder = false;
    if (m_settings.autoSaveScreenshots()) {
        const QString name = captureFileName(isScrollSnip, createdAt);
        const VaultFiles::UniqueWrite written = VaultFiles::createUnique(
            m_settings.getSaveDirectory(), name.chopped(4), QStringLiteral("png"), *png, VaultFiles::defaultFileMode());
        if (written.result) {
            target = written.path;
            inUserFolder = true;
        } else {
            // The capture must not be lost because the save folder is full,
            // gone or read-only: keep it in the vault instead.
            logg(LogArea::history, "recordScreenshot: save folder not writable — " +
                                       safeLogDescription("POSIX", written.result.errorCode) +
                                       "; keeping it in vault storage");
        }
    }
    if (!inUserFolder) {
        const QString path = mediaDirectory() + "/" + JsonAdapters::uuidString(id) + ".png";
        const AtomicFile::Result result = AtomicFile::createExclusive(path, *png, 0600);
        if (!result) {
            logg(LogArea::history,
                 "recordScreenshot failed to write PNG — " + safeLogDescription("POSIX", result.errorCode));
            if (m_notifier) {
                m_notifier->send(QStringLiteral("Couldn't Save Capture"),
                                 QStringLiteral("The capture couldn't be written to disk. Check the free space and "
                                                "folder permissions, then try again."),
                                 m_settings.notificationSoundsEnabled(), true);
            }
            return std::nullopt;
        }
        target = path;
    }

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
    record.filePath = target;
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
            Q_EMIT recordsChanged();
            save();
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
    const int days = m_settings.historyRetentionDays();
    int maxItems = m_settings.historyMaxItems();
    if (maxItems < 1) maxItems = kDefaultHistoryMaxItems;
    const QDateTime cutoff = now().addSecs(-static_cast<qint64>(days) * 86400);

    std::vector<CaptureHistoryRecord> next;
    std::vector<CaptureHistoryRecord> others;
    next.reserve(m_records.size());
    int kept = 0;
    for (const CaptureHistoryRecord &r : m_records) {
        if (!isManaged(r)) {
            others.push_back(r);
            continue;
        }
        const bool survives = days < 1 || r.createdAt >= cutoff;
        if (survives && kept < maxItems) {
            ++kept;
            next.push_back(r);
        } else if (moveBackingFileToTrash(r)) {
            deleteSidecars(r);
        } else {
            // The file is still in Media: keep the record and its edits so
            // the capture stays reachable; the next prune tries again.
            next.push_back(r);
        }
    }
    next.insert(next.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    std::stable_sort(next.begin(), next.end(), [](const auto &a, const auto &b) { return a.createdAt > b.createdAt; });
    setRecords(std::move(next));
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
// Images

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
