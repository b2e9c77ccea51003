#include "ui/ShadedFrame.h"
#include "support/WorkerPool.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

struct ShadedFrame::Job {
    std::mutex mutex;
    std::condition_variable idle;
    bool cancelled = false;
    bool running = false;
    // Held until the job takes it, so a job cancelled before it ran never
    // reads it.
    QImage source;
    QRect part;
    QColor shade;
    QImage::Format format = QImage::Format_RGB32;
    QImage result;
    bool ended = false;
    QObject *context = nullptr;
    std::function<void()> done;

    void run();
    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

void ShadedFrame::Job::run() {
    QImage from;
    {
        std::lock_guard lock(mutex);
        if (cancelled) return;
        running = true;
        from = std::move(source);
        source = QImage();
    }
    QImage out(part.size(), format);
    bool whole = !out.isNull();
    if (whole) {
        QPainter painter(&out);
        for (int y = 0; y < out.height(); y += kBandRows) {
            if (isCancelled()) {
                whole = false;
                break;
            }
            const QRect band(0, y, out.width(), std::min(kBandRows, out.height() - y));
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(band.topLeft(), from, band.translated(part.topLeft()));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.fillRect(band, shade);
        }
    }
    from = QImage();
    std::lock_guard lock(mutex);
    if (whole && !cancelled) result = std::move(out);
    running = false;
    ended = true;
    if (!cancelled && done) QMetaObject::invokeMethod(context, std::exchange(done, {}), Qt::QueuedConnection);
    idle.notify_all();
}

ShadedFrame::ShadedFrame() = default;

ShadedFrame::~ShadedFrame() {
    cancel();
}

void ShadedFrame::start(const QImage &source, const QRect &part, const QColor &shade, QImage::Format format) {
    cancel();
    if (source.isNull() || part.isEmpty() || !source.rect().contains(part)) return;
    auto job = std::make_shared<Job>();
    job->source = source;
    job->part = part;
    job->shade = shade;
    job->format = format;
    m_job = job;
    WorkerPool::start([job] { job->run(); });
}

QImage ShadedFrame::ready() const {
    if (!m_job) return {};
    std::lock_guard lock(m_job->mutex);
    return m_job->result;
}

void ShadedFrame::whenDone(QObject *context, std::function<void()> done) {
    if (m_job) {
        std::lock_guard lock(m_job->mutex);
        if (!m_job->ended && !m_job->cancelled) {
            m_job->context = context;
            m_job->done = std::move(done);
            return;
        }
    }
    done();
}

void ShadedFrame::cancel() {
    const std::shared_ptr<Job> job = std::exchange(m_job, nullptr);
    if (!job) return;
    std::unique_lock lock(job->mutex);
    job->cancelled = true;
    job->done = {};
    job->source = QImage();
    job->result = QImage();
    job->idle.wait(lock, [&] { return !job->running; });
}
