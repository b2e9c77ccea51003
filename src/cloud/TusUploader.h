#pragma once

#include "cloud/CloudResult.h"
#include "cloud/HttpUploadConnection.h"
#include "cloud/TusTypes.h"
#include "cloud/WorkerHttp.h"

#include <QFile>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

// Moves one video file to the video host with tus 1.0.0: resumes the upload
// an earlier attempt left there or creates a new one, then sends the file
// in chunks, checking after each that the host's offset moved forward by no
// more than it was sent. Each chunk is streamed from the file into a
// connection kept for the whole transfer; no chunk is held in memory.
//
// upload() blocks its calling thread (a worker that runs an event loop of
// its own inside each request) until the file is on the host or the attempt
// ends. One uploader per attempt; its flags only ever turn on.
class TusUploader {
public:
    static constexpr qint64 kDefaultChunkSize = 16 * 1024 * 1024;
    static constexpr int kRequestIdleTimeoutMs = 60000;

    struct Hooks {
        // Asked for a fresh grant when the host answers 401 to a PATCH; may
        // be empty (no re-signing).
        std::function<CloudResult<TusAuthorization>()> reauthorize;
        // The upload was created; returns once the point is stored.
        std::function<void(const TusResumePoint &)> onResumePoint;
        // Fraction of the file on the host.
        std::function<void(double)> progress;
        // Bytes of the file sent so far, the chunk in flight included (a few
        // times a second at most): what the rate is measured on. May be empty.
        std::function<void(qint64)> transferred;
    };

    TusUploader() = default;

    // The bytes of one PATCH (tests and the benchmark; default 16 MiB).
    void setChunkSize(qint64 bytes) { m_chunkSize = bytes > 0 ? bytes : kDefaultChunkSize; }
    qint64 chunkSize() const { return m_chunkSize; }
    // The floor under which a request to the host ends (tests shorten it).
    void setProgressDeadline(WorkerHttp::ProgressDeadline deadline) {
        m_http.setProgressDeadline(deadline);
        m_chunks.setProgressDeadline(deadline);
    }

    // nullopt once every byte is on the host; else why the attempt ended.
    std::optional<CloudError> upload(const QString &filePath, TusAuthorization auth, const QString &title,
                                     const std::optional<TusResumePoint> &resume, const Hooks &hooks);

    // Ends an upload at the host that will never be continued (the tus
    // termination extension), so it does not linger half-sent. A host
    // without termination refuses it; that is no failure of the caller's.
    // True when the host confirmed it.
    bool terminate(const QUrl &uploadURL, const TusAuthorization &auth);

    // Any thread. The loop stops before its next chunk.
    void setPaused();
    void setCancelled();
    // Any thread: a pause that does not wait for the chunk in flight (its
    // request is ended at once). Used when the application quits.
    void abortAsPause();
    bool isPaused() const;

    // The pieces below are the protocol's, public for tests.

    // "filetype <b64>,title <b64>": video/quicktime for .mov (any case), else
    // video/mp4.
    static QByteArray uploadMetadata(const QString &filePath, const QString &title);
    // An offset header: a decimal integer with an optional sign; nullopt when
    // missing or not a number.
    static std::optional<qint64> parseOffset(const std::optional<QByteArray> &header);
    // The upload URL for a creation reply's Location: absolute as given, or a
    // bare path resolved against the endpoint; nullopt when empty or when
    // the result is no https address (http only to this machine), which
    // would be sent the grant.
    static std::optional<QUrl> resolveLocation(const QByteArray &location, const QUrl &endpoint);

private:
    WorkerHttp::Headers requestHeaders(const TusAuthorization &auth) const;
    CloudResult<qint64> currentOffset(const QUrl &url, const TusAuthorization &auth);
    CloudResult<QUrl> createUpload(const TusAuthorization &auth, qint64 total, const QString &title,
                                   const QString &filePath);
    // Sends `length` bytes of the file from `offset`.
    CloudResult<qint64> patch(QFile &file, qint64 length, const QUrl &url, qint64 offset, const TusAuthorization &auth,
                              int *httpStatus);
    // The failure of a request that got no 2xx answer.
    CloudError failureOf(const WorkerHttp::Reply &reply) const;
    std::optional<CloudError> runLoop(QFile &file, TusAuthorization &auth, const QUrl &url, qint64 offset, qint64 size,
                                      const Hooks &hooks);

    WorkerHttp m_http{kRequestIdleTimeoutMs};
    // The chunks' own connection (the other requests use m_http).
    HttpUploadConnection m_chunks{kRequestIdleTimeoutMs};
    qint64 m_chunkSize = kDefaultChunkSize;
    mutable QMutex m_lock;
    bool m_paused = false;
    bool m_cancelled = false;
};
