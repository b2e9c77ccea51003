/*
 * Sends a recording to the video host in chunks over the tus protocol. upload settles where to
 * begin, either at the host's offset of a stored resume point or in a newly created upload, and
 * runLoop then sends chunk after chunk, moving on by the offset the host confirms. Short requests
 * go through m_http and chunks through m_chunks. The pause and cancel flags sit behind m_lock so
 * that another thread can set them, and the loop looks at them between chunks.
 */
#include "cloud/TusUploader.h"

#include "cloud/CloudManager.h"
#include "core/ServiceConfig.h"
#include "support/AppLog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkReply>

#include <algorithm>

namespace {

// The file's size as the file system reports it now; nullopt when it cannot
// be read.
std::optional<qint64> sizeOnDisk(const QString &path) {
    // A QFileInfo made anew for each call carries no size cached from an earlier one, which the
    // loop's check for a changed file relies on.
    QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return std::nullopt;
    return info.size();
}

CloudError transportFailure(int networkError) {
    return CloudError{QStringLiteral("QNetworkReply"), networkError, CloudManager::transportDescription(networkError)};
}

// A read that failed names the file error; one that found no bytes where
// the file had them is the file being unreadable.
CloudError readFailure(const QFile &file) {
    if (file.error() == QFileDevice::NoError) return TusError::fileUnreadable();
    return CloudError{QStringLiteral("QFileDevice"), int(file.error()),
                      QStringLiteral("The recording could not be read from disk.")};
}

}  // namespace

void TusUploader::setPaused() {
    QMutexLocker lock(&m_lock);
    m_paused = true;
}

// Does not interrupt a request in flight; the loop acts on the flag before the next chunk.
void TusUploader::setCancelled() {
    QMutexLocker lock(&m_lock);
    m_cancelled = true;
}

// The flag goes up before the aborts, so a loop caught between two requests still stops at its
// next check. An aborted request comes back as paused through failureOf.
void TusUploader::abortAsPause() {
    setPaused();
    m_http.abort();
    m_chunks.abort();
}

bool TusUploader::isPaused() const {
    QMutexLocker lock(&m_lock);
    return m_paused;
}

// The list has the form "key base64,key base64": an mp4 file titled "Demo" gives "filetype
// dmlkZW8vbXA0,title RGVtbw==". The encoding keeps spaces and commas in a title from breaking the
// list.
QByteArray TusUploader::uploadMetadata(const QString &filePath, const QString &title) {
    const bool mov = QFileInfo(filePath).suffix().toLower() == QLatin1String("mov");
    const QByteArray type = mov ? QByteArrayLiteral("video/quicktime") : QByteArrayLiteral("video/mp4");
    return "filetype " + type.toBase64() + ",title " + title.toUtf8().toBase64();
}

// Strict so that no half-read number passes as an offset: "12x", a lone "-" and a value beyond 64
// bits give nullopt. "-3" parses; the callers refuse it.
std::optional<qint64> TusUploader::parseOffset(const std::optional<QByteArray> &header) {
    if (!header) return std::nullopt;
    const QByteArray text = header->trimmed();
    if (text.isEmpty()) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool sign = i == 0 && (c == '+' || c == '-') && text.size() > 1;
        if (!sign && (c < '0' || c > '9')) return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A location without a scheme is taken relative to the endpoint: "/files/abc" keeps the endpoint's
// scheme and host.
std::optional<QUrl> TusUploader::resolveLocation(const QByteArray &location, const QUrl &endpoint) {
    const QString text = QString::fromUtf8(location).trimmed();
    if (text.isEmpty()) return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    if (url.scheme().isEmpty()) url = endpoint.resolved(url);
    // The grant goes with every request to this address.
    if (!url.isValid() || url.host().isEmpty() || !ServiceConfig::isAllowedURL(url)) return std::nullopt;
    return url;
}

WorkerHttp::Headers TusUploader::requestHeaders(const TusAuthorization &auth) const {
    return {{"Tus-Resumable", "1.0.0"},
            {"AuthorizationSignature", auth.signature.toUtf8()},
            {"AuthorizationExpire", QByteArray::number(auth.expire)},
            {"VideoId", auth.videoGuid.toUtf8()},
            {"LibraryId", auth.libraryId.toUtf8()}};
}

// The order matters, as one reply can show several signs. An aborted reply may already have a
// status, and a pause must not look like a failure; an HTTP status goes before the network error
// beside it. The last line serves a reply with neither.
CloudError TusUploader::failureOf(const WorkerHttp::Reply &reply) const {
    if (reply.aborted) return TusError::paused();
    if (reply.tooSlow) return TusError::tooSlow();
    if (reply.tooLarge && reply.status != 0)
        return TusError::badStatus(reply.status, QStringLiteral("The video service sent an answer too large to read."));
    if (reply.status != 0) return TusError::badStatus(reply.status);
    if (reply.networkError != int(QNetworkReply::NoError)) return transportFailure(reply.networkError);
    return TusError::badStatus(0, QStringLiteral("No response from the video service."));
}

// Asks the host how far it has got. A failure other than a pause makes upload start afresh, so a
// doubtful offset is refused here, not guessed.
CloudResult<qint64> TusUploader::currentOffset(const QUrl &url, const TusAuthorization &auth) {
    const WorkerHttp::Reply reply = m_http.send(url, "HEAD", requestHeaders(auth), nullptr);
    if (!reply.isSuccess() || reply.aborted) return CloudResult<qint64>::failure(failureOf(reply));
    const auto offset = parseOffset(reply.header("Upload-Offset"));
    // A host that names no offset, or a negative one, does not know where
    // the upload stands: resuming at 0 or seeking before the file's start
    // would fail every retry alike.
    if (!offset || *offset < 0) return CloudResult<qint64>::failure(TusError::badStatus(reply.status));
    return CloudResult<qint64>::success(*offset);
}

CloudResult<QUrl> TusUploader::createUpload(const TusAuthorization &auth, qint64 total, const QString &title,
                                            const QString &filePath) {
    WorkerHttp::Headers headers = requestHeaders(auth);
    headers.append({"Upload-Length", QByteArray::number(total)});
    headers.append({"Upload-Metadata", uploadMetadata(filePath, title)});
    const QByteArray empty;
    const WorkerHttp::Reply reply = m_http.send(auth.endpoint, "POST", headers, &empty);
    if (!reply.isSuccess() || reply.aborted) return CloudResult<QUrl>::failure(failureOf(reply));
    // A missing header becomes empty text, which resolveLocation refuses, so it ends as
    // missingLocation too.
    const auto url = resolveLocation(reply.header("Location").value_or(QByteArray()), auth.endpoint);
    if (!url) return CloudResult<QUrl>::failure(TusError::missingLocation());
    return CloudResult<QUrl>::success(*url);
}

// Sends `length` bytes from `offset` and returns the offset the host reports. The header and the
// seek must name the same position, or the wrong bytes would be stored there. `httpStatus` is
// handed out separately because the caller must recognise a 401, which the error's code does not
// show.
CloudResult<qint64> TusUploader::patch(QFile &file, qint64 length, const QUrl &url, qint64 offset,
                                       const TusAuthorization &auth, int *httpStatus) {
    WorkerHttp::Headers headers = requestHeaders(auth);
    headers.append({"Upload-Offset", QByteArray::number(offset)});
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/offset+octet-stream")});
    if (!file.seek(offset)) return CloudResult<qint64>::failure(readFailure(file));
    const WorkerHttp::Reply reply = m_chunks.send(url, "PATCH", headers, &file, length);
    *httpStatus = reply.status;
    if (reply.bodyUnreadable) return CloudResult<qint64>::failure(readFailure(file));
    if (!reply.isSuccess() || reply.aborted) return CloudResult<qint64>::failure(failureOf(reply));
    // A missing or unreadable offset becomes 0, which runLoop refuses as no progress.
    return CloudResult<qint64>::success(parseOffset(reply.header("Upload-Offset")).value_or(0));
}

// Asks the host to delete an upload. The address is checked first because the grant's headers go
// with the request; a refused address returns false and nothing is sent.
bool TusUploader::terminate(const QUrl &uploadURL, const TusAuthorization &auth) {
    if (!uploadURL.isValid() || uploadURL.scheme().isEmpty() || !ServiceConfig::isAllowedURL(uploadURL)) return false;
    const WorkerHttp::Reply reply = m_http.send(uploadURL, "DELETE", requestHeaders(auth), nullptr);
    logg(LogArea::cloud, QStringLiteral("superseded upload terminated — HTTP %1").arg(reply.status));
    return reply.isSuccess() && !reply.aborted;
}

std::optional<CloudError> TusUploader::upload(const QString &filePath, TusAuthorization auth, const QString &title,
                                              const std::optional<TusResumePoint> &resume, const Hooks &hooks) {
    // The connections belong to this thread; they close when we return.
    struct Release {
        WorkerHttp &http;
        HttpUploadConnection &chunks;
        ~Release() {
            http.release();
            chunks.release();
        }
    } release{m_http, m_chunks};

    QFile file(filePath);
    // Unbuffered: the chunks' pieces are read straight into the sending buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return TusError::fileUnreadable();
    const auto measured = sizeOnDisk(filePath);
    if (!measured || *measured <= 0) return TusError::fileUnreadable();
    const qint64 size = *measured;

    std::optional<QUrl> url;
    qint64 offset = 0;
    if (resume) {
        const QUrl stored(resume->uploadURL, QUrl::StrictMode);
        const bool usable = stored.isValid() && !stored.scheme().isEmpty() && ServiceConfig::isAllowedURL(stored);
        // An offset into a file of another size means nothing, so such a resume point is passed
        // over without asking the host.
        if (usable && resume->totalBytes == size) {
            const auto hostOffset = currentOffset(stored, auth);
            if (!hostOffset.ok()) {
                // A pause must end the call here; falling through would create a second upload and
                // abandon the place reached.
                if (isPausedUpload(hostOffset.error)) return hostOffset.error;
                logg(LogArea::cloud, QStringLiteral("resume point stale, starting a fresh upload"));
            } else if (*hostOffset.value <= size) {
                url = stored;
                offset = *hostOffset.value;
            }
        }
    }
    if (!url) {
        const auto created = createUpload(auth, size, title, filePath);
        if (!created.ok()) return created.error;
        url = *created.value;
        // Told before the first chunk, so that an upload interrupted later can be resumed.
        if (hooks.onResumePoint) {
            hooks.onResumePoint(
                TusResumePoint{url->toString(QUrl::FullyEncoded), auth.videoGuid, auth.claimToken, size});
        }
    }
    if (hooks.progress) hooks.progress(double(offset) / double(size));
    return runLoop(file, auth, *url, offset, size, hooks);
}

std::optional<CloudError> TusUploader::runLoop(QFile &file, TusAuthorization &auth, const QUrl &url, qint64 offset,
                                               qint64 size, const Hooks &hooks) {
    // The bytes of the chunk in flight, told at most every 200 ms.
    QElapsedTimer sinceTold;
    sinceTold.start();
    // Points at the loop's own `offset`, so the callback follows each step: with 5000000 bytes
    // confirmed and 200000 of the chunk sent, it tells 5200000.
    const qint64 *chunkStart = &offset;
    if (hooks.transferred) {
        m_chunks.setUploadProgress([&hooks, &sinceTold, chunkStart](qint64 sent) {
            if (sinceTold.elapsed() < 200) return;
            sinceTold.restart();
            hooks.transferred(*chunkStart + sent);
        });
    }
    // The callback holds references to locals of this call; clearing it on each way out keeps
    // m_chunks from calling into them afterwards.
    struct Forget {
        HttpUploadConnection &chunks;
        ~Forget() { chunks.setUploadProgress({}); }
    } forget{m_chunks};
    // Not entered when the host already holds the whole file, which then counts as complete.
    while (offset < size) {
        {
            QMutexLocker lock(&m_lock);
            if (m_cancelled) return TusError::cancelled();
        }
        if (isPaused()) return TusError::paused();
        if (const auto now = sizeOnDisk(file.fileName()); now && *now != size) {
            return TusError::offsetMismatch(size, *now);
        }
        // The chunk goes from the file to the socket in small pieces; a
        // resend after re-signing reads it again.
        const qint64 length = std::min(size - offset, m_chunkSize);
        int status = 0;
        auto sent = patch(file, length, url, offset, auth, &status);
        // One renewal per chunk: the same bytes go again under the new grant, and a second 401
        // ends the upload. A pause is left alone, since re-signing would send the chunk after all.
        if (!sent.ok() && status == 401 && hooks.reauthorize && !isPausedUpload(sent.error)) {
            logg(LogArea::cloud, QStringLiteral("upload authorisation expired at %1 bytes — re-signing").arg(offset));
            const auto fresh = hooks.reauthorize();
            if (!fresh.ok()) return fresh.error;
            auth = *fresh.value;
            sent = patch(file, length, url, offset, auth, &status);
        }
        if (!sent.ok()) return sent.error;

        // The host may keep less than it was sent, never more: an offset
        // past this chunk (or the file) would end the upload "complete"
        // with bytes missing.
        const qint64 next = *sent.value;
        // Any step forward within the chunk is fine: after 100 bytes sent from 0, an answer of 60
        // makes the next chunk begin at 60. An answer of 0 is refused, as the loop could repeat
        // the same chunk without end.
        if (next <= offset || next > offset + length || next > size) {
            return TusError::offsetMismatch(offset + length, next);
        }
        offset = next;
        if (hooks.progress) hooks.progress(double(offset) / double(size));
    }
    return std::nullopt;
}
