#include "capture/CaptureSource.h"

#include "platform/ActiveWindowSource.h"
#include "support/AppLog.h"
#include "support/Graphemes.h"

#include <array>
#include <utility>

namespace {

// Titles that name no particular window.
constexpr std::array<QStringView, 5> kRejected = {u"untitled", u"window", u"new tab", u"no window", u"desktop"};

}  // namespace

std::optional<QString> CaptureSource::Snapshot::title() const {
    if (windowTitle) {
        const QString trimmed = windowTitle->trimmed();
        if (isUsable(trimmed)) return trimmed;
    }
    if (isUsable(appName)) return appName;
    return std::nullopt;
}

bool CaptureSource::Snapshot::isUsable(const QString &text) {
    const QString trimmed = text.trimmed();
    const qsizetype length = Graphemes::count(trimmed);
    if (length < 2 || length > 120) return false;
    const QString lower = trimmed.toLower();
    return std::find(kRejected.begin(), kRejected.end(), QStringView(lower)) == kRejected.end();
}

bool CaptureSource::canBeSource(const ActiveWindow &window) {
    // Our own windows (the recording bar, a card) and the desktop's notices,
    // panels and menus are in front only while a capture is being made.
    return !window.isOwnProcess && !window.isDesktopSurface;
}

CaptureSource::CaptureSource(std::unique_ptr<ActiveWindowSource> windows, QObject *parent)
    : QObject(parent), m_windows(std::move(windows)) {
    m_readingWait.setSingleShot(true);
    m_readingWait.setInterval(kFirstReadingWaitMs);
    connect(&m_readingWait, &QTimer::timeout, this, [this] {
        logg(LogArea::capture, QStringLiteral("source: no reading of the active window yet"));
        answerWaiting();
    });
}

CaptureSource::~CaptureSource() {
    forgetShared(this);
}

void CaptureSource::beginTracking() {
    if (m_tracking) return;
    m_tracking = true;
    connect(m_windows.get(), &ActiveWindowSource::activated, this, &CaptureSource::activated);
    // The window active now arrives as the first change, which seeds the
    // last other application.
    m_windows->start();
}

void CaptureSource::activated(quint32 window) {
    m_frontmost = window;
    m_read = true;
    if (window != 0) {
        const std::optional<ActiveWindow> info = m_windows->window(window);
        if (info && canBeSource(*info)) {
            // Said once: from then on a capture started from one of our
            // windows has another application's window to be named after.
            if (!m_lastForeign) logg(LogArea::capture, QStringLiteral("source: another application's window followed"));
            m_lastForeign = window;
        }
    }
    // "No window is active" is a reading too (a fresh session, the desktop
    // focused): captures waiting for the first one go on now.
    if (!m_waiting.empty()) answerWaiting();
}

void CaptureSource::snapshotWhenRead(std::function<void(std::optional<Snapshot>)> done) {
    if (m_read || !m_windows->unavailableReason().isEmpty()) {
        done(snapshot());
        return;
    }
    m_waiting.push_back(std::move(done));
    if (!m_readingWait.isActive()) m_readingWait.start();
}

void CaptureSource::answerWaiting() {
    m_readingWait.stop();
    // Each answer may start another capture: the list is taken first.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting) done(snapshot());
}

std::optional<CaptureSource::Snapshot> CaptureSource::snapshot() {
    const std::optional<ActiveWindow> front = m_frontmost ? m_windows->window(m_frontmost) : std::nullopt;
    std::optional<ActiveWindow> source;
    bool viaLastForeign = false;
    if (front && canBeSource(*front)) {
        source = front;
    } else if (m_lastForeign) {
        source = m_windows->window(*m_lastForeign);
        viaLastForeign = source && front && front->isOwnProcess;
    }
    if (!source || source->appName.isEmpty()) {
        logg(LogArea::capture, QStringLiteral("source: unknown"));
        m_latest.reset();
        return std::nullopt;
    }
    m_latest = Snapshot{source->appName, source->isOpen ? source->title : std::nullopt};
    logg(LogArea::capture, QStringLiteral("source captured — window title ") +
                               (m_latest->windowTitle ? QStringLiteral("available") : QStringLiteral("unavailable")) +
                               (viaLastForeign ? QStringLiteral(", via last foreground app") : QString()));
    return m_latest;
}
