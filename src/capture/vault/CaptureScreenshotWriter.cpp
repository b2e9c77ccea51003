#include "capture/vault/CaptureScreenshotWriter.h"

#include "capture/vault/CapturePng.h"
#include "capture/vault/VaultFiles.h"
#include "capture/vault/VaultLayout.h"
#include "capture/vault/VaultSettings.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"
#include "support/AtomicFile.h"
#include "support/Numeric.h"

CaptureScreenshotWriter::CaptureScreenshotWriter(Context context, QObject *parent)
    : QObject(parent), m_c(std::move(context)) {}

CaptureScreenshotWriter::~CaptureScreenshotWriter() = default;

QString CaptureScreenshotWriter::fileName(bool isScrollSnip, const QDateTime &now) {
    return QStringLiteral("Quibra ") + (isScrollSnip ? "Scroll Snip" : "Screenshot") + " " +
           now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")) + ".png";
}

std::optional<CaptureHistoryRecord> CaptureScreenshotWriter::write(const QImage &image, bool isScrollSnip,
                                                                   const std::optional<QString> &sourceTitle) {
    const QDateTime createdAt = m_c.now();
    return writeEncoded(CapturePng::encode(image), image.deviceIndependentSize(), isScrollSnip, createdAt, sourceTitle);
}

void CaptureScreenshotWriter::writeInBackground(const QImage &image, bool isScrollSnip, Completion completion,
                                                const std::optional<QString> &sourceTitle) {
    const QDateTime createdAt = m_c.now();  // the moment of the capture, not of the encode
    // QImage is implicitly shared: the worker reads this copy while the caller
    // may go on using its own.
    m_encoder.async([this, image, isScrollSnip, createdAt, sourceTitle, completion = std::move(completion)]() mutable {
        std::optional<QByteArray> png = CapturePng::encode(image);
        const QSizeF points = image.deviceIndependentSize();
        // Posted to the writer's own thread; dropped if the writer is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, png = std::move(png), points, isScrollSnip, createdAt, sourceTitle,
             completion = std::move(completion)] {
                auto record = writeEncoded(png, points, isScrollSnip, createdAt, sourceTitle);
                if (completion) completion(std::move(record));
            },
            Qt::QueuedConnection);
    });
}

// Writes the PNG to the save folder when automatic saving is on, else (or when
// that folder cannot take it) to Media. nullopt, with a notice, when no file
// could be written.
std::optional<QString> CaptureScreenshotWriter::writeFile(const QByteArray &png, const QUuid &id, bool isScrollSnip,
                                                          const QDateTime &createdAt, bool *inUserFolder) {
    *inUserFolder = false;
    if (m_c.settings.autoSaveScreenshots()) {
        const QString name = fileName(isScrollSnip, createdAt);
        const VaultFiles::UniqueWrite written = VaultFiles::createUnique(
            m_c.settings.saveDirectory(), name.chopped(4), QStringLiteral("png"), png, VaultFiles::defaultFileMode());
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
    const QString path = m_c.layout.mediaPathFor(id);
    const AtomicFile::Result result = AtomicFile::createExclusive(path, png, 0600);
    if (result) return path;
    logg(LogArea::history, "recordScreenshot failed to write PNG — " + safeLogDescription("POSIX", result.errorCode));
    if (m_c.notifier) {
        m_c.notifier->send(QStringLiteral("Couldn't Save Capture"),
                           QStringLiteral("The capture couldn't be written to disk. Check the free space and "
                                          "folder permissions, then try again."),
                           m_c.settings.notificationSoundsEnabled(), true);
    }
    return std::nullopt;
}

std::optional<CaptureHistoryRecord> CaptureScreenshotWriter::writeEncoded(const std::optional<QByteArray> &png,
                                                                          const QSizeF &points, bool isScrollSnip,
                                                                          const QDateTime &createdAt,
                                                                          const std::optional<QString> &sourceTitle) {
    m_c.layout.ensureDirectories();
    const QUuid id = QUuid::createUuid();
    if (!png) {
        logg(LogArea::history, QStringLiteral("recordScreenshot failed to write PNG"));
        return std::nullopt;
    }
    bool inUserFolder = false;
    const std::optional<QString> target = writeFile(*png, id, isScrollSnip, createdAt, &inUserFolder);
    if (!target) return std::nullopt;

    logg(LogArea::history, "recordScreenshot " + logDescription(points) + "pt — " +
                               (inUserFolder ? QStringLiteral("user folder") : QStringLiteral("vault storage")));

    CaptureHistoryRecord record;
    record.id = id;
    record.kind = isScrollSnip ? CaptureHistoryKind::scrollSnip : CaptureHistoryKind::screenshot;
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
    m_c.insert(record);
    return record;
}
