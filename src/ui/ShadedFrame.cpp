#include "ui/ShadedFrame.h"
#include "support/WorkerPool.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex hookMutex;
std::function<void(int)> &bandHook() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

struct ShadedFrame::Job {
    std::mutex mutex;
    bool cancelled = false;
    // Held until the job takes it, so a job cancelled before it ran lets go
    // of the picture at once.
    QImage source;
    QRect part;
    QColor shade;
    QImage::Format format = QImage::Format_RGB32;
    QImage result;
    bool ended = false;
    QObject *context = nullptr;
    std::function<void()> done;
    std::function<void(int)> beforeBand;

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
            if (beforeBand) beforeBand(y);
            const QRect band(0, y, out.width(), std::min(kBandRows, out.height() - y));
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(band.topLeft(), from, band.translated(part.topLeft()));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.fillRect(band, shade);
        }
    }
    // The last read of the source: where it was the last copy, its memory
    // goes here, on this thread.
    from = QImage();
    std::lock_guard lock(mutex);
    if (whole && !cancelled) result = std::move(out);
    ended = true;
    // Under the lock, so an owner's cancel() (before `context` goes) either
    // comes first and drops the call, or after it has been posted.
    if (!cancelled && done) QMetaObject::invokeMethod(context, std::exchange(done, {}), Qt::QueuedConnection);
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
    {
        std::lock_guard lock(hookMutex);
        job->beforeBand = bandHook();
    }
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
    // Let go of outside the lock: the last copy of a picture frees it.
    QImage source, result;
    std::function<void()> done;
    {
        std::lock_guard lock(job->mutex);
        job->cancelled = true;
        done = std::exchange(job->done, {});
        source = std::exchange(job->source, {});
        result = std::exchange(job->result, {});
    }
}

void ShadedFrame::setBandHook(std::function<void(int rows)> hook) {
    std::lock_guard lock(hookMutex);
    bandHook() = std::move(hook);
}
