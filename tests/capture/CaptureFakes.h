#pragma once

#include <cstring>

#include "platform/ScreenGrabber.h"
#include "platform/TopLevelWindows.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSemaphore>

// A desktop picture with a known pattern: every pixel's colour tells where
// it is, so a crop shows at once which pixels it took.
inline QImage patternImage(const QSize &size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x % 256, y % 256, ((x / 256) * 37 + (y / 256) * 91) % 256);
    }
    return image;
}

// A screen of fixed pictures and windows, counting its grabs.
class FakeGrabber : public ScreenGrabber {
public:
    MonitorList monitorList{{QStringLiteral("fake-0"), QRect(0, 0, 800, 600), true}};
    QImage desktop = patternImage({800, 600});
    bool fail = false;
    int grabs = 0;

    MonitorList monitors() override { return monitorList; }
    // Set: each grab waits for a permit of it, as a desktop that answers
    // when the test says so.
    QSemaphore *gate = nullptr;

    QImage grab(const GrabTarget &target, bool) override {
        if (gate) gate->acquire();
        ++grabs;
        if (fail) {
            m_error = {GrabError::Code::failed, 0, QStringLiteral("refused")};
            return {};
        }
        m_error = {};
        return desktop.copy(target.area);
    }
    std::unique_ptr<FrameStream> openStream(const GrabTarget &target, bool) override {
        ++streams;
        return std::make_unique<Stream>(*this, target.area);
    }
    GrabError lastError() const override { return m_error; }
    bool opensStreamsSilently() const override { return silent; }
    int streams = 0;
    bool silent = false;  // opening a stream asks nobody (X11-like)
    int prepared = 0;     // streams told to prepare
    // Streams grab into memory they keep and reuse (as shared memory does).
    bool streamsShareMemory = false;

private:
    // Grabs through the owner, as a stream of the real backend would.
    class Stream : public FrameStream {
    public:
        Stream(FakeGrabber &owner, QRect area) : m_owner(owner), m_area(area) {}
        QImage grabFrame() override {
            QImage frame = m_owner.grab(GrabTarget::ofArea(m_area), false);
            if (!m_owner.streamsShareMemory || frame.isNull()) return frame;
            // Into memory of the stream's own, as a shared-memory grab does:
            // the image only borrows it.
            if (m_memory.size() != frame.size()) m_memory = QImage(frame.size(), frame.format());
            for (int y = 0; y < frame.height(); ++y)
                std::memcpy(m_memory.scanLine(y), frame.constScanLine(y), size_t(frame.bytesPerLine()));
            return QImage(m_memory.bits(), m_memory.width(), m_memory.height(), m_memory.bytesPerLine(),
                          m_memory.format());
        }
        void prepare() override { ++m_owner.prepared; }
        GrabError lastError() const override { return m_owner.lastError(); }

    private:
        FakeGrabber &m_owner;
        QRect m_area;
        QImage m_memory;
    };

    GrabError m_error;
};

class FakeWindows : public TopLevelWindows {
public:
    QList<WindowFrame> frames;
    QList<WindowFrame> frontToBack() override { return frames; }
};
