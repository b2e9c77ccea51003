#pragma once

#include "scroll/FrameSource.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <vector>

// The frames of an automatic capture, held losslessly compressed in memory
// and decoded when they are read. Screen frames are mostly plain space and
// text: a row equal to the one above it is stored as a mark, the other rows
// are deflated together, and a frame takes a tenth to a fiftieth of its
// pixels' bytes. A decoded frame is bit for bit the frame kept (the unused
// byte of RGB32 pixels too), in its format and with its device pixel ratio.
//
// Not thread-safe: one capture thread adds and reads.
class KeptFrameStore final : public FrameSource {
public:
    // Keeps a copy of `frame`; false for a null frame.
    bool add(const QImage &frame);
    // Drops every frame from `count` on.
    void truncate(int count);

    int count() const override { return int(m_frames.size()); }
    QImage frame(int i) const override;
    QSize size(int i) const override { return m_frames[size_t(i)].size; }

    // Bytes held for the frames, and their pixels' bytes once decoded.
    qint64 storedBytes() const { return m_storedBytes; }
    qint64 pixelBytes() const { return m_pixelBytes; }

private:
    struct Packed {
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
        qreal devicePixelRatio = 1.0;
        QList<QRgb> colors;  // of an indexed frame
        qint64 pixelBytes = 0;
        // One bit per row: set where the row repeats the row above it.
        std::vector<bool> repeats;
        QByteArray rows;  // the other rows, deflated
    };

    std::vector<Packed> m_frames;
    qint64 m_storedBytes = 0;
    qint64 m_pixelBytes = 0;
};
