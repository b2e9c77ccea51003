#include "capture/vault/CaptureHistorySavedEdits.h"

#include "support/AppLog.h"
#include "capture/vault/CapturePng.h"
#include "capture/vault/CaptureThumbnailFiles.h"
#include "capture/vault/VaultFiles.h"
#include "support/AtomicFile.h"
#include "support/Numeric.h"
#include "support/JsonAdapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

QString cropText(const std::optional<QRectF> &crop) {
    return crop ? logDescription(*crop) : QStringLiteral("none");
}

}  // namespace

std::optional<CaptureHistoryRecord> CaptureHistorySavedEdits::save(const CaptureHistoryRecord &record,
                                                                   const EditorEdits &edits, const QImage &flattened,
                                                                   bool *editsWritten) const {
    if (editsWritten) *editsWritten = false;
    m_layout.ensureDirectories();
    const QUuid recordID = record.id;
    const QString shortId = JsonAdapters::uuidString(recordID).left(8);
    CaptureHistoryRecord copy = record;
    // A recording's file must never be replaced by a picture of it.
    if (!copy.isImage()) {
        logg(LogArea::history, "saveEdits: record " + shortId + " is a recording — nothing saved");
        return std::nullopt;
    }

    if (!copy.originalPath && QFileInfo(m_layout.originalPathFor(recordID)).isFile()) {
        // The record lost its link to an original kept earlier (an index
        // save that never reached the disk before a crash or a failed
        // write). The capture file may already hold a flattened picture, so
        // the kept original is the only untouched copy: adopt it, never
        // replace it. A copy left by an attempt whose flattened write failed
        // holds the capture's own bytes, so adopting it loses nothing either.
        copy.originalPath = m_layout.originalPathFor(recordID);
        logg(LogArea::history, "saveEdits: keeping the original already preserved for " + shortId);
    }
    if (!copy.originalPath) {
        const QString originalPath = m_layout.originalPathFor(recordID);
        int error = 0;
        const std::optional<QByteArray> originalBytes = VaultFiles::readAll(copy.filePath, &error);
        AtomicFile::Result written;
        if (originalBytes) written = AtomicFile::write(originalPath, *originalBytes, 0600);
        if (!originalBytes || !written) {
            logg(LogArea::history, "saveEdits: failed to preserve original — " +
                                       safeLogDescription("POSIX", originalBytes ? written.errorCode : error));
            return std::nullopt;
        }
        copy.originalPath = originalPath;
    }

    const std::optional<QByteArray> png = CapturePng::encode(flattened);
    const int mode = VaultFiles::fileMode(copy.filePath).value_or(0600) & 0777;
    if (!png || !AtomicFile::write(copy.filePath, *png, mode)) {
        logg(LogArea::history, QStringLiteral("saveEdits: failed to write flattened PNG"));
        return std::nullopt;
    }
    const QSizeF points = flattened.deviceIndependentSize();
    copy.width = truncToIntClamped(points.width());
    copy.height = truncToIntClamped(points.height());

    if (const std::optional<QByteArray> document = edits.encode()) {
        const AtomicFile::Result result = AtomicFile::write(m_layout.editsPathFor(recordID), *document, 0600);
        if (!result) {
            logg(LogArea::history,
                 "saveEdits: edits file not written — " + safeLogDescription("POSIX", result.errorCode));
        } else if (editsWritten) {
            *editsWritten = true;
        }
    } else {
        logg(LogArea::history, QStringLiteral("saveEdits: edits cannot be encoded — saved without them"));
    }

    logg(LogArea::history, "saveEdits " + shortId + " — " + QString::number(edits.annotations.size()) +
                               " annotations, crop " + cropText(edits.cropRect) + " → " + logDescription(points) +
                               "pt");
    return copy;
}

std::optional<CaptureHistorySavedEdits::Editable> CaptureHistorySavedEdits::editable(
    const CaptureHistoryRecord &record) const {
    if (!record.isImage()) return std::nullopt;

    std::optional<EditorEdits> edits;
    bool setAside = false;
    bool simplified = false;
    const QString editsPath = m_layout.editsPathFor(record.id);
    if (QFileInfo::exists(editsPath)) {
        EditorEdits::Refusal refusal = EditorEdits::Refusal::tooLarge;
        // A file past the bound is not even read.
        if (QFileInfo(editsPath).size() <= EditorEdits::Limits::kMaxBytes) {
            if (const std::optional<QByteArray> bytes = VaultFiles::readAll(editsPath))
                edits = EditorEdits::decode(*bytes, &refusal, &simplified);
            else
                refusal = EditorEdits::Refusal::unreadable;
        }
        if (!edits) {
            // Kept for the user (and out of the way of the next save, which
            // would otherwise write over it).
            setAside = !AtomicFile::setAside(editsPath).isEmpty();
            logg(LogArea::history, QStringLiteral("editable: edits of %1 refused (%2)%3")
                                       .arg(record.shortId(),
                                            refusal == EditorEdits::Refusal::tooLarge ? QStringLiteral("beyond bounds")
                                                                                      : QStringLiteral("unreadable"),
                                            setAside ? QStringLiteral(" — set aside") : QString()));
        }
    }

    QImageReader reader(record.originalPath.value_or(record.filePath));
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        logg(LogArea::history, "editable: cannot read original for record " + record.shortId());
        return std::nullopt;
    }

    const QSizeF target =
        edits ? edits->imageSize : QSizeF(static_cast<double>(record.width), static_cast<double>(record.height));
    QSizeF pointSize = image.deviceIndependentSize();
    if (target.width() > 0 && target.height() > 0) {
        // The annotations were drawn at this geometry, whatever the file's
        // pixel density.
        image.setDevicePixelRatio(image.width() / target.width());
        pointSize = target;
    }
    logg(LogArea::history, "editable " + record.shortId() + " → " + logDescription(pointSize) + "pt, " +
                               QString::number(edits ? edits->annotations.size() : 0) + " annotations, crop " +
                               cropText(edits ? edits->cropRect : std::nullopt));
    if (simplified) logg(LogArea::history, "editable: long strokes of " + record.shortId() + " simplified to draw");
    return Editable{image, pointSize, std::move(edits), setAside, simplified};
}

void CaptureHistorySavedEdits::deleteSidecars(const CaptureHistoryRecord &record) const {
    // Only the vault's own copy is ever removed: `originalPath` comes from
    // the index and may name any file.
    if (record.originalPath &&
        QDir::cleanPath(*record.originalPath) == QDir::cleanPath(m_layout.originalPathFor(record.id))) {
        QFile::remove(*record.originalPath);
    }
    QFile::remove(m_layout.editsPathFor(record.id));
    CaptureThumbnailFiles(m_layout).remove(record.id);
}
