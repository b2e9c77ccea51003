/*
 * Puts one capture on the clipboard or uploads it, and reports how that went. copy() tries the
 * stored link, then the picture as PNG, then the file itself; a picture that fails falls back to
 * the file from inside the clipboard writer's callback. uploadImage() gets the picture from the
 * manager, and the upload's result hops to the main thread before the record, the clipboard and
 * the caller receive it. Both paths finish later, so the manager and the clipboard are held by
 * QPointer and tested again at that point.
 */
#include "capture/vault/CaptureHistorySharing.h"

#include "capture/vault/CaptureHistoryManager.h"
#include "capture/vault/CapturePng.h"
#include "capture/vault/ClipboardWriter.h"
#include "capture/vault/ImageFileReader.h"
#include "core/UserNotifier.h"
#include "support/AppLog.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The capture file as PNG bytes: as stored when it is a PNG that decodes,
// re-encoded when it is another image format, nullopt when it is no image.
std::optional<QByteArray> pngOfFile(const QString &path) {
    const ImageFileReader::Bytes bytes = ImageFileReader::read(path);
    if (!bytes) return std::nullopt;
    // Decoded even when the stored bytes are returned unchanged, so a file that merely starts like
    // a PNG but does not decode gives nullopt.
    const QImage image = ImageFileReader::decode(bytes.data);
    if (image.isNull()) return std::nullopt;
    if (ImageFileReader::isPng(bytes.data)) return bytes.data;
    return CapturePng::encode(image, ClipboardWriter::kZlibLevel);
}

// An empty title leaves the loop with `blank` still true and gives nullopt, like one of only
// spaces and tabs. " a " is sent with both its spaces.
std::optional<QString> titleToSend(const CaptureHistoryRecord &record) {
    if (record.hasGenericTitle()) return std::nullopt;
    // Spaces and tabs only count as empty; the title itself goes out untrimmed.
    bool blank = true;
    for (const QChar c : record.title) blank = blank && (c == u' ' || c == u'\t');
    return blank ? std::nullopt : std::optional<QString>(record.title);
}

}  // namespace

// The uploader is kept by reference and the notifier by plain pointer, so both must outlive this
// object. The notifier may be null, which silences the notices.
CaptureHistorySharing::CaptureHistorySharing(CaptureHistoryManager &store, ClipboardWriter &clipboard,
                                             SnipUploader &uploader, UserNotifier *notifier)
    : m_store(&store), m_clipboard(&clipboard), m_uploader(uploader), m_notifier(notifier) {}

void CaptureHistorySharing::tell(const QString &title, const QString &body) {
    if (m_notifier) m_notifier->send(title, body, false, false);
}

void CaptureHistorySharing::copy(const CaptureHistoryRecord &record) {
    if (!m_clipboard) return;
    // An empty link counts as none, so such a record goes on to its image or file.
    if (record.remoteURL && !record.remoteURL->isEmpty()) {
        m_clipboard->setText(*record.remoteURL);
        tell(QStringLiteral("Link Copied"), QStringLiteral("Ready to share."));
        return;
    }
    if (!record.isImage()) {
        copyFileOrNothing(record);
        return;
    }
    // Copied by value because the reader runs on another thread, after `record` may be gone.
    const QString path = record.filePath;
    m_clipboard->setPngFrom([path] { return pngOfFile(path); },
                            [this, store = m_store, record](ClipboardWriter::Outcome outcome) {
                                // `store` is the callback's own copy, so it can be tested without
                                // touching `this`, which may already be destroyed. The test has to
                                // stay ahead of tell() and copyFileOrNothing().
                                if (!store) return;  // this part went with its store
                                if (outcome == ClipboardWriter::Outcome::written) {
                                    tell(QStringLiteral("Copied to Clipboard"),
                                         QStringLiteral("Capture is ready to paste."));
                                } else if (outcome == ClipboardWriter::Outcome::failed) {
                                    copyFileOrNothing(record);
                                }
                            });
}

void CaptureHistorySharing::copyFileOrNothing(const CaptureHistoryRecord &record) {
    // The clipboard is tested again because this also runs from the callback in copy(), long after
    // the first test.
    if (!m_clipboard || !QFileInfo(record.filePath).isFile()) return;
    m_clipboard->setFile(record.filePath);
    tell(QStringLiteral("File Copied"), record.title);
}

void CaptureHistorySharing::uploadImage(const CaptureHistoryRecord &record, const QString &apiKey,
                                        std::function<void(SnipUploadResult)> completion) {
    const std::optional<QImage> image = m_store ? m_store->image(record) : std::nullopt;
    if (!image) {
        // Reported at once, before uploadImage() returns, whereas the result of an upload arrives
        // through the event loop.
        completion(SnipUploadResult::failure(
            {QStringLiteral("CaptureHistory"), 0, QStringLiteral("Capture file is missing.")}));
        return;
    }
    // The upload's callback captures these guards and the path instead of `this`, so the
    // completion still runs when this object is gone before the upload ends.
    QPointer<CaptureHistoryManager> store = m_store;
    QPointer<ClipboardWriter> clipboard = m_clipboard;
    const QString filePath = record.filePath;
    m_uploader.uploadSnip(
        *image, apiKey, record.title, titleToSend(record), record.caption,
        [store, clipboard, filePath, completion = std::move(completion)](SnipUploadResult result) mutable {
            // Queued on qApp, so the block runs on the main thread whatever thread the uploader
            // calls back on; the guarded objects are used only there.
            QMetaObject::invokeMethod(
                qApp,
                [store, clipboard, filePath, completion = std::move(completion), result = std::move(result)] {
                    if (result.ok()) {
                        if (store) store->markUploaded(filePath, *result.link);
                        if (clipboard) clipboard->setText(*result.link);
                    } else {
                        logg(LogArea::history,
                             "uploadImage failed — " + safeLogDescription(result.error.domain, result.error.code));
                    }
                    if (completion) completion(result);
                },
                Qt::QueuedConnection);
        });
}
