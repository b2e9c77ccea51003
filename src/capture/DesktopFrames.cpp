#include "capture/DesktopFrames.h"

#include "capture/OpaquePixels.h"
#include "platform/MonitorLayout.h"

#include <atomic>

namespace {

// Streams still lent when their owner ends: their frames' memory must stay
// mapped for whoever holds them, so they are kept until the process ends.
void keepUntilExit(std::unique_ptr<FrameStream> stream) {
    static auto *orphans = new std::vector<std::unique_ptr<FrameStream>>;
    orphans->push_back(std::move(stream));
}

}  // namespace

DesktopFrames::DesktopFrames(ScreenGrabber &grabber, QObject *parent) : QObject(parent), m_grabber(grabber) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(kIdleReleaseMs);
    connect(&m_idle, &QTimer::timeout, this, &DesktopFrames::release);
}

DesktopFrames::~DesktopFrames() {
    collectReturned(QRect());
    for (Loan &loan : m_loans) keepUntilExit(std::move(loan.stream));
}

void DesktopFrames::collectReturned(const QRect &area) {
    for (auto it = m_loans.begin(); it != m_loans.end();) {
        if (!it->frame.isDetached()) {
            ++it;
            continue;
        }
        // The holders' last reads of the pixels come before the server
        // writes the next frame into the same memory.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!m_stream && it->area == area && !area.isEmpty()) {
            m_stream = std::move(it->stream);
            m_streamArea = it->area;
        } else {
            endStream(it->stream);
        }
        it = m_loans.erase(it);
    }
}

bool DesktopFrames::ensureStream(const QRect &area) {
    collectReturned(area);
    // A new monitor layout needs a stream of the new size.
    if (m_stream && m_streamArea == area) return true;
    endStream(m_stream);
    m_stream = m_grabber.openStream(GrabTarget::ofArea(area), false);
    m_streamArea = area;
    return m_stream != nullptr;
}

void DesktopFrames::endStream(std::unique_ptr<FrameStream> &stream) {
    if (stream.get() == m_lastGrab) m_lastGrab = nullptr;
    stream.reset();
}

void DesktopFrames::prepare() {
    if (m_stream || !m_grabber.opensStreamsSilently()) return;
    const QRect bounds = MonitorLayout::desktopBounds(m_grabber.monitors());
    if (bounds.isEmpty()) return;
    // A stream back from a loan has done its one-time work.
    collectReturned(bounds);
    if (m_stream) return;
    if (ensureStream(bounds)) m_stream->prepare();
}

bool DesktopFrames::showFrozen(quint32 window, const QRect &source, const QList<FrameShade> &shades) {
    if (!m_lastGrab) return false;
    if (m_stream.get() == m_lastGrab) {
        return m_stream->showLastFrame(window, source.translated(-m_streamArea.topLeft()), shades);
    }
    // Lent, its frame is still in its memory: nothing grabs into it.
    for (Loan &loan : m_loans) {
        if (loan.stream.get() == m_lastGrab) {
            return loan.stream->showLastFrame(window, source.translated(-loan.area.topLeft()), shades);
        }
    }
    return false;
}

DesktopSnapshot DesktopFrames::grab() {
    PendingGrab pending = beginGrab();
    runGrab(pending);
    return finishGrab(std::move(pending));
}

DesktopFrames::PendingGrab DesktopFrames::beginGrab() {
    PendingGrab pending;
    pending.snapshot.monitors = m_grabber.monitors();
    pending.snapshot.bounds = MonitorLayout::desktopBounds(pending.snapshot.monitors);
    if (pending.snapshot.bounds.isEmpty()) {
        pending.error = {GrabError::Code::noDisplay, 0, QStringLiteral("no monitors")};
        return pending;
    }
    if (!ensureStream(pending.snapshot.bounds)) {
        pending.error = m_grabber.lastError();
        return pending;
    }
    pending.stream = m_stream.get();
    m_grabRunning = true;
    return pending;
}

void DesktopFrames::runGrab(PendingGrab &grab) {
    if (!grab.stream) return;
    grab.snapshot.image = grab.stream->grabFrame();
    grab.error = grab.stream->lastError();
    // Opaque before anyone else reads it, on the grab's thread: the frame is
    // still the stream's alone, and this pass is cheap on memory just
    // written, where a holder wanting opaque pixels later would copy the
    // whole picture. Not through bits(), which could detach it.
    QImage &frame = grab.snapshot.image;
    if (frame.format() == QImage::Format_RGB32)
        OpaquePixels::padInPlace(const_cast<uchar *>(frame.constBits()), frame.width(), frame.height(),
                                 frame.bytesPerLine());
}

DesktopSnapshot DesktopFrames::finishGrab(PendingGrab grab) {
    m_grabRunning = false;
    m_error = grab.error;
    if (grab.stream) m_lastGrab = grab.stream;
    if (grab.stream && grab.snapshot.image.isNull()) endStream(m_stream);
    return std::move(grab.snapshot);
}

QImage DesktopFrames::handOver(const QImage &frame, const QRect &part) {
    if (!m_stream || frame.isNull() || part.isEmpty() || !frame.rect().contains(part)) return {};
    // The handed image's own data, whose cleanup lets go of the frame: the
    // holder's copy below counts it as lent until then.
    auto *holder = new QImage(frame);
    const int depth = frame.depth() / 8;
    // Not through bits() of a copy that shares the frame: that would detach it.
    auto *pixels = const_cast<uchar *>(holder->constBits()) + qsizetype(part.y()) * frame.bytesPerLine() +
                   qsizetype(part.x()) * depth;
    QImage handed(
        pixels, part.width(), part.height(), frame.bytesPerLine(), frame.format(),
        [](void *info) { delete static_cast<QImage *>(info); }, holder);
    m_loans.push_back({std::move(m_stream), m_streamArea, frame});
    return handed;
}

void DesktopFrames::release() {
    if (m_grabRunning) {
        // The stream is being read on the grab's thread: let go of it later.
        m_idle.start();
        return;
    }
    m_idle.stop();
    endStream(m_stream);
    collectReturned(QRect());
    // Frames still held keep their streams; they are looked at again later.
    if (!m_loans.empty()) m_idle.start();
    Q_EMIT released();
}
