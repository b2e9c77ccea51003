/*
 * Puts text, files and PNG images on the clipboard so that the latest request wins. Text and files
 * are put there at once, while PNG bytes are made on a serial worker and posted back through the
 * event loop. The requests share one counter, m_generation, and a posted image is used only if its
 * number is still the current one.
 */
#include "capture/vault/ClipboardWriter.h"

#include "capture/vault/CapturePng.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

ClipboardWriter::ClipboardWriter(QObject *parent)
    : QObject(parent), m_worker(std::make_unique<SerialQueue>(QStringLiteral("com.quibra.clipboard.encode"))) {}

ClipboardWriter::~ClipboardWriter() {
    m_worker.reset();  // finishes the job under way; its result is then dropped
}

void ClipboardWriter::setImage(const QImage &image, Done done) {
    setPngFrom([image] { return CapturePng::encode(image, kZlibLevel); }, std::move(done));
}

void ClipboardWriter::setPngFrom(PngSource source, Done done) {
    // If an image takes number 5 and setText() then raises the counter to 6, the image's result
    // finds 5 != 6 and reports superseded. Its source still runs to the end, since only the result
    // is dropped.
    const quint64 generation = ++m_generation;
    QPointer<ClipboardWriter> self(this);
    m_worker->async([self, generation, source = std::move(source), done = std::move(done)]() mutable {
        std::optional<QByteArray> png = source();
        // Posted to qApp, not to this writer, so `done` can still be told superseded after the
        // writer is destroyed.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, png = std::move(png), done = std::move(done)] {
                Outcome outcome = Outcome::failed;
                if (!self || generation != self->m_generation) {
                    outcome = Outcome::superseded;
                } else if (png && !png->isEmpty()) {
                    auto *data = new QMimeData;
                    data->setData(QStringLiteral("image/png"), *png);
                    self->put(data);
                    outcome = Outcome::written;
                }
                if (done) done(outcome);
            },
            Qt::QueuedConnection);
    });
}

void ClipboardWriter::setText(const QString &text) {
    ++m_generation;
    auto *data = new QMimeData;
    data->setText(text);
    put(data);
}

void ClipboardWriter::setFile(const QString &path) {
    ++m_generation;
    const QUrl url = QUrl::fromLocalFile(path);
    auto *data = new QMimeData;
    data->setUrls({url});
    // The first line names the operation, copy, and the encoded URL follows on the second.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    data->setText(path);
    put(data);
}

void ClipboardWriter::put(QMimeData *data) {
    if (m_sink) {
        m_sink(data);
        return;
    }
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
