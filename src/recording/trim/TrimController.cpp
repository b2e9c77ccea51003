#include "recording/trim/TrimController.h"

#include "recording/trim/TrimMath.h"
#include "support/AppLog.h"
#include "support/ResultGuard.h"
#include "support/WorkerPool.h"

#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kObserverMs = 30;

double clamp01(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

}  // namespace

TrimController::TrimController(QString url, int originalDuration, TrimServices services, QObject *parent)
    : QObject(parent),
      m_url(std::move(url)),
      m_originalDuration(originalDuration),
      m_services(std::move(services)),
      m_thumbnails(TrimMath::kThumbCount),
      m_results(std::make_shared<ResultGuard>(this)) {
    // The preview observer: follows the playhead and loops the selection.
    m_observer.setInterval(kObserverMs);
    connect(&m_observer, &QTimer::timeout, this, &TrimController::tick);
    m_observer.start();
    connect(m_services.player.get(), &TrimPlayer::frameChanged, this, [this](const QImage &frame) {
        m_frame = frame;
        Q_EMIT frameChanged();
    });

    // Duration, then the twelve thumbnails, read off the main thread; each
    // result hops back on its own. The job holds everything it uses, so the
    // window closes without waiting for it: a cancelled job ends after the
    // frame it is decoding, and what it still finds goes nowhere (`self` is
    // used only by the calls the guard delivers, while the controller lives).
    WorkerPool::start([self = this, results = m_results, probe = m_services.probeDuration, grab = m_services.grabFrames,
                       path = m_url, original = m_originalDuration, cancel = m_cancel] {
        const std::optional<double> loaded = probe ? probe(path) : std::nullopt;
        const double duration = TrimMath::effectiveDuration(loaded, original);
        results->post([self, duration] { self->durationLoaded(duration); });
        if (!grab || cancel->load()) return;
        std::vector<double> times;
        for (int i = 0; i < TrimMath::kThumbCount; ++i) times.push_back(TrimMath::thumbnailTime(i, duration));
        grab(path, times, *cancel, [self, &results, &times, duration](int i, const QImage &image) {
            const int slot = TrimMath::thumbnailSlot(times[size_t(i)], duration);
            results->post([self, slot, image] { self->thumbnailLoaded(slot, image); });
        });
    });
}

TrimController::~TrimController() {
    m_cancel->store(true);
    m_results->close();
}

void TrimController::thumbnailLoaded(int slot, const QImage &image) {
    if (slot < 0 || slot >= int(m_thumbnails.size()) || image.isNull()) return;
    m_thumbnails[size_t(slot)] = image;
    Q_EMIT thumbnailsChanged();
}

void TrimController::durationLoaded(double seconds) {
    m_duration = seconds;
    logg(LogArea::recorder, QStringLiteral("trim duration — %1s").arg(seconds, 0, 'f', 2));
    Q_EMIT changed();
}

double TrimController::minGap() const {
    return TrimMath::minGap(m_duration);
}

double TrimController::selectedSeconds() const {
    return std::max(0.0, m_endFrac * m_duration - m_startFrac * m_duration);
}

bool TrimController::isFullSelection() const {
    return m_startFrac * m_duration < 0.05 && m_endFrac * m_duration > m_duration - 0.05;
}

void TrimController::tick() {
    if (!(m_duration > 0) || !m_isPlaying) return;
    const double frac = clamp01(double(m_services.player->positionMs()) / 1000.0 / m_duration);
    if (frac != m_playFrac) {
        m_playFrac = frac;
        Q_EMIT changed();
    }
    if (m_playFrac >= m_endFrac - 0.0005) seek(m_startFrac);
}

void TrimController::togglePlay() {
    if (m_isExporting) return;
    if (m_isPlaying) {
        m_services.player->pause();
        m_isPlaying = false;
    } else {
        if (m_playFrac < m_startFrac || m_playFrac >= m_endFrac - 0.001) seek(m_startFrac);
        m_services.player->play(m_playbackRate);
        m_isPlaying = true;
    }
    Q_EMIT changed();
}

void TrimController::cycleRate() {
    m_playbackRate = TrimMath::nextRate(m_playbackRate);
    if (m_isPlaying) m_services.player->setRate(m_playbackRate);
    Q_EMIT changed();
}

void TrimController::seek(double frac) {
    m_playFrac = clamp01(frac);
    m_services.player->seekExact(std::llround(m_playFrac * m_duration * 1000.0));
    Q_EMIT changed();
}

void TrimController::setStart(double frac, bool seekToo) {
    if (m_isExporting) return;
    m_startFrac = std::min(std::max(std::isfinite(frac) ? frac : 0.0, 0.0), m_endFrac - minGap());
    if (seekToo) seek(m_startFrac);
    Q_EMIT changed();
}

void TrimController::setEnd(double frac, bool seekToo) {
    if (m_isExporting) return;
    m_endFrac = std::max(std::min(std::isfinite(frac) ? frac : 1.0, 1.0), m_startFrac + minGap());
    if (seekToo) seek(m_endFrac);
    Q_EMIT changed();
}

void TrimController::setInAtPlayhead() {
    if (m_isExporting) return;
    m_startFrac = std::min(std::max(m_playFrac, 0.0), m_endFrac - minGap());
    Q_EMIT changed();
}

void TrimController::setOutAtPlayhead() {
    if (m_isExporting) return;
    m_endFrac = std::max(std::min(m_playFrac, 1.0), m_startFrac + minGap());
    Q_EMIT changed();
}

void TrimController::nudgeStart(double seconds) {
    if (m_duration > 0) setStart(m_startFrac + seconds / m_duration, true);
}

void TrimController::nudgeEnd(double seconds) {
    if (m_duration > 0) setEnd(m_endFrac + seconds / m_duration, true);
}

void TrimController::selectAll() {
    if (m_isExporting) return;
    m_startFrac = 0;
    m_endFrac = 1;
    seek(0);
}

// Pauses first. The whole file (both ends within 50 ms) completes at once
// with the file and its rounded duration. Otherwise the export runs and the
// completion follows it: the cut (which took the file's place) with the
// selected length, at least 1 s; or, after a failure and its notice, the
// untouched file with its full duration.
bool TrimController::save(Completion onComplete) {
    if (!canSave()) return false;
    m_services.player->pause();
    m_isPlaying = false;
    const int whole = TrimMath::roundedSeconds(m_duration);
    if (isFullSelection()) {
        Q_EMIT changed();
        onComplete(m_url, whole);
        return true;
    }
    m_isExporting = true;
    m_exportProgress = 0;
    Q_EMIT changed();
    const auto startMs = std::llround(m_startFrac * m_duration * 1000.0);
    const auto endMs = std::llround(m_endFrac * m_duration * 1000.0);
    const int selected = TrimMath::roundedSeconds(selectedSeconds());
    logg(LogArea::recorder, QStringLiteral("trim export started — %1ms to %2ms").arg(startMs).arg(endMs));
    QPointer<TrimController> self(this);
    const bool started = m_services.exporter->start(
        m_url, startMs, endMs,
        [self](float value) {
            if (!self) return;
            self->m_exportProgress = value;
            Q_EMIT self->changed();
        },
        [self, selected, onComplete](const TrimExportResult &result) {
            if (self) self->finishExport(result, selected, onComplete);
        });
    if (!started) finishExport({false, m_url, QStringLiteral("trim:busy")}, selected, onComplete);
    return true;
}

void TrimController::finishExport(const TrimExportResult &result, int selected, const Completion &onComplete) {
    m_isExporting = false;
    Q_EMIT changed();
    if (result.ok) {
        logg(LogArea::recorder, QStringLiteral("trim export finished — %1s kept").arg(std::max(selected, 1)));
        Q_EMIT fileReplaced(m_url);
        onComplete(m_url, std::max(selected, 1));
        return;
    }
    logg(LogArea::recorder, QStringLiteral("trim export failed — %1").arg(result.logText));
    if (m_services.notify)
        m_services.notify(QStringLiteral("Trim Failed"), QStringLiteral("Kept the full recording instead."));
    onComplete(m_url, TrimMath::roundedSeconds(m_duration));
}

void TrimController::teardown() {
    m_services.player->pause();
    m_observer.stop();
}
