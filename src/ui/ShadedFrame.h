#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>
#include <memory>

class QObject;

// Part of a frozen picture with a translucent colour blended over it, made
// on a pool thread ahead of the paint that shows it. A selection overlay's
// first paint fills a whole screen: with this picture ready it copies it,
// instead of copying the frozen picture and then blending the dimming over
// every pixel on the main thread (two passes over fresh memory, hundreds of
// milliseconds on a busy machine). The job also faults in the frozen
// picture's pages, which the paint reads next for the undimmed part.
class ShadedFrame {
public:
    ShadedFrame();
    ~ShadedFrame();
    ShadedFrame(const ShadedFrame &) = delete;
    ShadedFrame &operator=(const ShadedFrame &) = delete;

    // Starts making `part` (pixels of `source`) in `format` with `shade` over
    // it, dropping any picture made or being made before. `source` must stay
    // readable until cancel() (or another start(), or the destructor).
    void start(const QImage &source, const QRect &part, const QColor &shade, QImage::Format format);
    // The finished picture; null while it is being made, or when none was
    // asked for. Never waits.
    QImage ready() const;
    // Calls `done` on `context`'s thread once the job has ended, with its
    // picture made or not (at once when no job runs). The next start() or
    // cancel() drops the call: `context` must outlive this or cancel first
    // (an owner that is a QObject does, as its members go before it).
    void whenDone(QObject *context, std::function<void()> done);
    // Stops the job and waits until it no longer reads the source (it stops
    // after the band of rows it is on); drops the picture.
    void cancel();

    // Rows made between two looks at cancel().
    static constexpr int kBandRows = 64;

private:
    struct Job;
    std::shared_ptr<Job> m_job;
};
