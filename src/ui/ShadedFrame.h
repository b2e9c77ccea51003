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
    // it, dropping any picture made or being made before. The job reads a
    // copy of `source` that shares its pixels and may still read it for a
    // band of rows after cancel() (or another start(), or the destructor)
    // returned: `source` must own its pixels, or hold memory that lives as
    // long as its last copy (see DesktopFrames::handOver), never wrap
    // memory that goes with something else.
    void start(const QImage &source, const QRect &part, const QColor &shade, QImage::Format format);
    // The finished picture; null while it is being made, or when none was
    // asked for. Never waits.
    QImage ready() const;
    // Calls `done` on `context`'s thread once the job has ended, with its
    // picture made or not (at once when no job runs). The next start() or
    // cancel() drops the call: `context` must outlive this or cancel first
    // (an owner that is a QObject does, as its members go before it).
    void whenDone(QObject *context, std::function<void()> done);
    // Drops the picture and tells the job to stop after the band of rows it
    // is on; never waits for it. The job lets go of its copy of the source
    // as it ends.
    void cancel();

    // Rows made between two looks at cancel().
    static constexpr int kBandRows = 64;

    // Called on the job's thread as it starts a band, after its look at
    // cancel(), with the rows made so far, for jobs started from now on;
    // empty: none. Tests hold a job there: about to read the source.
    static void setBandHook(std::function<void(int rows)> hook);

private:
    struct Job;
    std::shared_ptr<Job> m_job;
};
