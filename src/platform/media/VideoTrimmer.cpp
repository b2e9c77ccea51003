#include "platform/media/VideoTrimmer.h"

#include "platform/media/TrimCut.h"
#include "platform/media/VideoProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Code = VideoTrimmer::TrimError::Code;

VideoTrimmer::TrimError trimError(Code code, const MediaWriteError &cause = {}) {
    return {code, cause};
}

// Makes the output's name ours before anything is written to it.
bool reserve(const QString &path, mode_t mode, MediaWriteError &error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        error = MediaWriteError::posix(errno, QStringLiteral("create output"));
        return false;
    }
    ::close(fd);
    return true;
}

bool syncPath(const QString &path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The output must open as a video of about the asked length before it may
// replace anything.
bool looksRight(const QString &path, int64_t expectedMs) {
    const auto probed = VideoProbe::probe(path);
    if (!probed || !probed->hasVideo || !probed->durationSeconds) return false;
    return std::abs(*probed->durationSeconds * 1000.0 - double(expectedMs)) <= 500.0;
}

}  // namespace

QString VideoTrimmer::TrimError::description() const {
    switch (code) {
        case Code::none:
            return {};
        case Code::exportUnavailable:
            return QStringLiteral("This recording can't be trimmed.");
        case Code::exportFailed:
            return QStringLiteral("The trimmed recording couldn't be written.");
        case Code::replaceFailed:
            return QStringLiteral("The trimmed recording couldn't replace the original.");
        case Code::cancelled:
            return QStringLiteral("Trimming was cancelled.");
    }
    return {};
}

QString VideoTrimmer::TrimError::logText() const {
    static const char *const names[] = {"none", "exportUnavailable", "exportFailed", "replaceFailed", "cancelled"};
    QString text = QStringLiteral("trim:%1").arg(QLatin1String(names[int(code)]));
    if (cause.isError()) text += QStringLiteral("/%1:%2").arg(cause.domain).arg(cause.code);
    return text;
}

VideoTrimmer::VideoTrimmer(QObject *parent) : QObject(parent) {
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_progress) Q_EMIT progress(m_progress->load());
    });
}

VideoTrimmer::~VideoTrimmer() {
    cancel();
    if (m_worker.joinable()) m_worker.join();
}

void VideoTrimmer::cancel() {
    if (m_cancel) m_cancel->store(true);
}

bool VideoTrimmer::start(const QString &source, int64_t startMs, int64_t endMs) {
    if (m_worker.joinable()) return false;
    m_cancel = std::make_shared<std::atomic_bool>(false);
    m_progress = std::make_shared<std::atomic<float>>(0.0f);
    m_ticker.start();
    m_worker = std::thread([this, source, startMs, endMs, cancel = m_cancel, shared = m_progress] {
        const Result result = trimNow(source, startMs, endMs, cancel, [shared](float value) { shared->store(value); });
        // The object waits for this thread before it goes, so it is alive
        // here; the queued call is dropped if it is deleted meanwhile.
        QMetaObject::invokeMethod(
            this, [this, result] { deliver(result); }, Qt::QueuedConnection);
    });
    return true;
}

void VideoTrimmer::deliver(const Result &result) {
    m_ticker.stop();
    if (m_worker.joinable()) m_worker.join();
    if (result.ok()) Q_EMIT progress(1.0f);
    Q_EMIT finished(result);
}

VideoTrimmer::Result VideoTrimmer::trimNow(const QString &source, int64_t startMs, int64_t endMs,
                                           const std::shared_ptr<const std::atomic_bool> &cancel,
                                           const std::function<void(float)> &progress) {
    const auto began = std::chrono::steady_clock::now();
    Result result;
    result.url = source;
    auto finish = [&](TrimError error) {
        result.error = error;
        result.elapsedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        return result;
    };

    struct stat st {};
    const QByteArray sourceName = QFile::encodeName(source);
    if (::stat(sourceName.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return finish(trimError(Code::exportUnavailable,
                                MediaWriteError::posix(errno ? errno : EINVAL, QStringLiteral("source"))));
    }
    const QFileInfo info(source);
    const QString output = info.dir().filePath(
        QStringLiteral(".trim-%1.mp4").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    MediaWriteError error;
    if (!reserve(output, st.st_mode & 0666, error)) return finish(trimError(Code::exportFailed, error));

    TrimCutRequest request{source, output, startMs, endMs, cancel, progress};
    TrimCutResult cut = StreamCopyCut::cut(request);
    if (cut.status == TrimCutResult::Status::notCopyable) {
        result.method = Method::reencode;
        cut = ReencodeCut::cut(request);
    }
    auto discard = [&](TrimError failure) {
        QFile::remove(output);
        return finish(failure);
    };
    if (cut.status == TrimCutResult::Status::cancelled) return discard(trimError(Code::cancelled));
    if (!cut.ok()) {
        // A source that can't be read at all is no export failure of ours.
        const bool unreadable =
            cut.error.domain == QLatin1String("media") || cut.error.cause.startsWith(QLatin1String("empty range"));
        return discard(trimError(unreadable ? Code::exportUnavailable : Code::exportFailed, cut.error));
    }
    if (!syncPath(output, O_RDONLY)) {
        return discard(trimError(Code::exportFailed, MediaWriteError::posix(errno, QStringLiteral("sync output"))));
    }
    if (!looksRight(output, endMs - startMs)) {
        return discard(trimError(Code::exportFailed, MediaWriteError::ffmpeg(-1, QStringLiteral("check output"))));
    }
    if (cancel && cancel->load()) return discard(trimError(Code::cancelled));
    // rename() swaps the name in one step: the source path holds either
    // the whole original or the whole cut, never a mixture.
    if (std::rename(QFile::encodeName(output).constData(), sourceName.constData()) != 0) {
        return discard(trimError(Code::replaceFailed, MediaWriteError::posix(errno, QStringLiteral("replace"))));
    }
    syncPath(info.absolutePath(), O_RDONLY | O_DIRECTORY);
    return finish({});
}
