/*
 * Encodes a snip as PNG and writes it on the worker queue, then posts the outcome to the
 * application's thread. Both writes share one path: encode, write, log a failed write, answer.
 */
#include "capture/SnipFileWriter.h"

#include "capture/vault/CapturePng.h"
#include "capture/vault/VaultFiles.h"
#include "support/AppLog.h"

#include <QCoreApplication>

namespace {

// Queued even on success, so `done` runs from the event loop and not on the worker. It is called
// without a check and must hold a function.
void answer(SnipFileWriter::Done done, std::optional<QString> path) {
    QMetaObject::invokeMethod(
        qApp, [done = std::move(done), path = std::move(path)] { done(path); }, Qt::QueuedConnection);
}

}  // namespace

void SnipFileWriter::writeUnique(const QImage &image, const QString &dir, const QString &base, Done done) {
    m_worker.async([image, dir, base, done = std::move(done)]() mutable {
        const std::optional<QByteArray> png = CapturePng::encode(image);
        std::optional<QString> path;
        // A failed encode skips the write and leaves `path` empty; the answer below still goes
        // out, so the caller hears of it.
        if (png) {
            const VaultFiles::UniqueWrite written =
                VaultFiles::createUnique(dir, base, QStringLiteral("png"), *png, VaultFiles::defaultFileMode());
            if (written.result) {
                // Taken from the result, since a taken name makes it differ from `base`.
                path = written.path;
            } else {
                logg(LogArea::capture, "snip save failed — " + safeLogDescription("POSIX", written.result.errorCode));
            }
        }
        answer(std::move(done), std::move(path));
    });
}

void SnipFileWriter::writeTo(const QImage &image, const QString &path, Done done) {
    m_worker.async([image, path, done = std::move(done)]() mutable {
        const std::optional<QByteArray> png = CapturePng::encode(image);
        std::optional<QString> written;
        if (png) {
            const AtomicFile::Result result = AtomicFile::write(path, *png, VaultFiles::defaultFileMode());
            if (result) {
                written = path;
            } else {
                logg(LogArea::capture, "snip save failed — " + safeLogDescription("POSIX", result.errorCode));
            }
        }
        answer(std::move(done), std::move(written));
    });
}
