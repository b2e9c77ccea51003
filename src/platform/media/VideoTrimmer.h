#pragma once

#include "platform/media/MediaWriteError.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

// Cuts a recording down to a range and puts the result in the recording's
// place. The cut is written beside the source under a hidden name
// (".trim-<UUID>.mp4", so a folder scan never adopts it), synced to disk,
// read back, and only then renamed over the source: until that rename the
// source is untouched, and after any failure the partial output is gone.
//
// A stream copy is used whenever the file allows it; a re-encode only when
// it doesn't (see TrimCut.h).
class VideoTrimmer : public QObject {
    Q_OBJECT
public:
    struct TrimError {
        enum class Code {
            none,
            exportUnavailable,  // no cut can be made of this file (unreadable, no video, empty range)
            exportFailed,       // the cut or its check failed
            replaceFailed,      // the cut was made but could not take the source's place
            cancelled,
        };
        Code code = Code::none;
        MediaWriteError cause;

        QString description() const;
        // "trim:<code>" and the cause's domain and code, never a path.
        QString logText() const;
    };
    enum class Method { streamCopy, reencode };
    struct Result {
        TrimError error;
        Method method = Method::streamCopy;
        QString url;  // the source path, which holds the cut after a success
        double elapsedMs = 0;
        bool ok() const { return error.code == TrimError::Code::none; }
    };

    explicit VideoTrimmer(QObject *parent = nullptr);
    // Cancels a running cut and waits for it: the source stays as it was.
    ~VideoTrimmer() override;

    // Starts cutting [startMs, endMs) of `source` on a worker thread. false,
    // doing nothing, while a cut is running.
    bool start(const QString &source, int64_t startMs, int64_t endMs);
    bool isRunning() const { return m_worker.joinable(); }
    void cancel();

    // The whole job on the calling thread.
    static Result trimNow(const QString &source, int64_t startMs, int64_t endMs,
                          const std::shared_ptr<const std::atomic_bool> &cancel = {},
                          const std::function<void(float)> &progress = {});

Q_SIGNALS:
    // About every 0.1 s while cutting, and 1.0 just before a successful
    // finished(); on the thread of this object.
    void progress(float value);
    // Exactly once per start().
    void finished(const VideoTrimmer::Result &result);

private:
    void deliver(const Result &result);

    std::thread m_worker;
    std::shared_ptr<std::atomic_bool> m_cancel;
    std::shared_ptr<std::atomic<float>> m_progress;
    QTimer m_ticker;
};
