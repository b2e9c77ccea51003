#include "platform/multimedia/LatestVideoFrame.h"

#include "platform/multimedia/PluginThreadStarts.h"
#include "platform/multimedia/VideoFrameImage.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace {

// The conversions' own pool, not Qt's global one: Qt's raster engine splits
// a large paint on the main thread over the global pool and waits for the
// pieces, which would queue behind frames being converted (the application's
// WorkerPool, which this plugin does not link, for the same reason).
QThreadPool *conversions() {
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setExpiryTimeout(10000);
        qAddPostRoutine([] {
            PluginThreadStarts::makeNow(conversions());
            conversions()->waitForDone();
        });
        return made;
    }();
    return pool;
}

}  // namespace

void LatestVideoFrame::setShow(const std::shared_ptr<LatestVideoFrame> &latest,
                               std::function<void(const QImage &)> show) {
    latest->m_wanted.store(bool(show));
    latest->m_show = std::move(show);
}

void LatestVideoFrame::put(const std::shared_ptr<LatestVideoFrame> &latest, const QVideoFrame &frame) {
    if (!latest->m_wanted.load() || !frame.isValid()) return;
    {
        std::lock_guard lock(latest->m_mutex);
        latest->m_frame = frame;
        if (latest->m_converting) return;
        latest->m_converting = true;
    }
    // A pool thread may start for it: not behind one of the application's
    // library loads (during one, the conversion waits for it instead).
    PluginThreadStarts::start([latest] { conversions()->start([latest] { latest->convertWaiting(latest); }); },
                              conversions());
}

void LatestVideoFrame::convertWaiting(const std::shared_ptr<LatestVideoFrame> &self) {
    for (;;) {
        std::optional<QVideoFrame> next;
        {
            std::lock_guard lock(m_mutex);
            next.swap(m_frame);
            if (!next) {
                m_converting = false;
                return;
            }
        }
        QImage image = VideoFrameImage::convert(*next);
        std::lock_guard lock(m_mutex);
        if (image.isNull()) {
            m_unconverted = std::move(next);
            m_picture.reset();
        } else {
            m_picture = std::move(image);
            m_unconverted.reset();
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (m_posted || !app || !m_wanted.load()) continue;
        m_posted = true;
        QMetaObject::invokeMethod(
            app, [self] { self->deliver(); }, Qt::QueuedConnection);
    }
}

void LatestVideoFrame::deliver() {
    std::optional<QImage> image;
    std::optional<QVideoFrame> left;
    {
        std::lock_guard lock(m_mutex);
        image.swap(m_picture);
        left.swap(m_unconverted);
        m_posted = false;
    }
    if (!m_show) return;
    if (image)
        m_show(*image);
    else if (left)
        m_show(left->toImage());
}
