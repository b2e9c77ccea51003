#pragma once

#include <QImage>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>

struct PipeWireStreamState;

// The video of one PipeWire node (a screen cast the portal opened for us),
// received on a PipeWire thread of its own. Each frame is copied out of the
// shared buffer at once, so the producer gets its buffer back without
// waiting for the reader; the reader always takes the newest frame.
// Linear DMA-BUFs are asked for first (what a compositor with a GPU hands
// out without a copy), mapped and read with the CPU; buffers in shared
// memory (memfd or plain mappings) otherwise, what a compositor without a
// GPU gives. A DMA-BUF the CPU cannot map turns the stream to shared memory.
class PipeWireFrameReceiver {
public:
    PipeWireFrameReceiver();
    ~PipeWireFrameReceiver();
    PipeWireFrameReceiver(const PipeWireFrameReceiver &) = delete;
    PipeWireFrameReceiver &operator=(const PipeWireFrameReceiver &) = delete;

    // Whether DMA-BUFs are asked for (by default); for tests and for
    // drivers whose buffers read wrongly. Takes effect at the next start().
    void setOfferDmaBuf(bool offer) { m_offerDmaBuf = offer; }

    // Connects over `remoteFd` (the portal's PipeWire remote; taken over and
    // closed at the end) to `node`. False with a cause when PipeWire refuses.
    bool start(int remoteFd, quint32 node, QString *cause);
    // Stops the stream and its thread; no frame arrives after this.
    void stop();

    // Waits up to `timeoutMs` for a frame newer than `after` (a serial from
    // an earlier call, 0 for any). A null image when none came in time or the
    // stream has ended (its frames are stale then); `cause` then says why.
    struct Frame {
        QImage image;  // Format_RGB32, the receiver's own copy
        quint64 serial = 0;
    };
    Frame waitForFrame(quint64 after, int timeoutMs, QString *cause);
    // The newest frame without waiting (null before the first).
    Frame latest() const;
    // Whether the stream failed or was ended (by the compositor or stop()).
    bool ended() const;

    // The pixel formats a stream may deliver, and how they become RGB32.
    enum class PixelLayout { bgrx, bgra, rgbx, rgba, unsupported };
    static PixelLayout layoutOf(quint32 spaVideoFormat);
    // One frame's pixels (`stride` bytes a row) as our own RGB32 image.
    static QImage toImage(const uchar *pixels, int width, int height, int stride, PixelLayout layout);

private:
    friend struct PipeWireStreamState;
    void publish(QImage image);
    void end(const QString &cause);

    std::unique_ptr<PipeWireStreamState> m_state;
    bool m_offerDmaBuf = true;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QImage m_frame;
    quint64 m_serial = 0;
    bool m_ended = false;
    QString m_endCause;
};
