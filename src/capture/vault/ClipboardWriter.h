#pragma once

#include "support/SerialQueue.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

// Puts captures, links and files on the system clipboard. An image goes out
// as PNG bytes encoded once, on a worker thread: the clipboard then hands the
// same bytes to every application that pastes, instead of converting an
// image on the main thread for each request. The newest write always wins:
// an image still being encoded when a later write arrives is dropped.
//
// Main thread only (the worker never touches the clipboard).
class ClipboardWriter : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        written,     // the data is on the clipboard
        failed,      // there was nothing to put there (the image did not encode)
        superseded,  // a later write came first; this one was dropped
    };
    using Done = std::function<void(Outcome)>;
    // Produces PNG bytes on the worker thread; nullopt when it cannot.
    using PngSource = std::function<std::optional<QByteArray>()>;
    // Where the data goes (it takes ownership): the system clipboard unless a
    // test sets it.
    using Sink = std::function<void(QMimeData *)>;

    explicit ClipboardWriter(QObject *parent = nullptr);
    ~ClipboardWriter() override;  // waits for the encoding under way

    // `image` as PNG, later; `done` (optional) runs on the main thread.
    void setImage(const QImage &image, Done done = {});
    // PNG bytes made by `source` on the worker (a capture file read back,
    // say), later; `done` as above.
    void setPngFrom(PngSource source, Done done = {});
    // At once.
    void setText(const QString &text);
    // The file itself, as file managers paste it (text/uri-list and the
    // GNOME copied-files list), at once.
    void setFile(const QString &path);

    void setSink(Sink sink) { m_sink = std::move(sink); }
    // Waits until the worker is idle; queued results still arrive through
    // the event loop (tests and benchmarks).
    void drain() { m_worker->drain(); }

    // The zlib level of clipboard PNGs: speed matters more than size here.
    static constexpr int kZlibLevel = 1;

private:
    void put(QMimeData *data);

    Sink m_sink;
    quint64 m_generation = 0;
    std::unique_ptr<SerialQueue> m_worker;
};
