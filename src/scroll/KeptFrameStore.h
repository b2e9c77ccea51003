#pragma once

#include "scroll/FrameSource.h"
#include "support/SerialQueue.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <memory>
#include <mutex>
#include <vector>

// The frames of an automatic capture, held losslessly compressed in memory
// and decoded when they are read. Screen frames are mostly plain space and
// text: a row equal to the one above it is stored as a mark, the other rows
// are compressed together (zstd), and a frame takes a tenth to a fiftieth of
// its pixels' bytes. A decoded frame is bit for bit the frame kept (the unused
// byte of RGB32 pixels too), in its format and with its device pixel ratio.
//
// Frames are compressed on a worker thread of the store's own while the
// capture waits for the page to settle; a frame read before its turn is
// handed out as it was kept. Adding and reading are meant for one thread;
// the worker only fills in what it compressed.
class KeptFrameStore final : public FrameSource {
public:
    KeptFrameStore();
    ~KeptFrameStore() override;

    // Keeps `frame` (shared, never written to); false for a null frame.
    bool add(const QImage &frame);
    // Drops every frame from `count` on.
    void truncate(int count);
    // Waits until every frame kept so far is compressed.
    void flush();

    int count() const override;
    QImage frame(int i) const override;
    QSize size(int i) const override;

    // Bytes held for the frames (a frame still waiting for the worker counts
    // whole), and their pixels' bytes once decoded.
    qint64 storedBytes() const;
    qint64 pixelBytes() const;

    struct Packed {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        qreal devicePixelRatio = 1.0;
        QList<QRgb> colors;  // of an indexed frame
        // One bit per row: set where the row repeats the row above it.
        std::vector<bool> repeats;
        QByteArray rows;   // the other rows, compressed
        bool raw = false;  // rows stored as they are (the compressor failed)
        qint64 bytes() const { return rows.size() + qint64(repeats.size() / 8); }
    };
    static Packed pack(const QImage &frame);
    // A null image when the packed rows don't decode to the frame's rows.
    static QImage unpack(const Packed &packed);

private:
    struct Kept {
        quint64 serial = 0;  // tells a frame kept again at the same place apart
        QSize size;
        qint64 pixelBytes = 0;
        QImage waiting;  // until the worker has packed it
        std::shared_ptr<const Packed> packed;
    };

    mutable std::mutex m_mutex;
    std::vector<Kept> m_frames;
    quint64 m_serial = 0;
    // Last, so that it finishes its jobs while the frames are still there.
    SerialQueue m_worker{QStringLiteral("com.quibra.kept-frames")};
};
