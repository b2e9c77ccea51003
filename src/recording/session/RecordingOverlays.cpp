/*
 * Stands in for the on-screen overlays of a take: a request logs once per kind that it is missing,
 * and a countdown goes straight on to its completion.
 */
#include "recording/session/RecordingOverlays.h"

#include "support/AppLog.h"

#include <QCoreApplication>
#include <QTimer>

void UnavailableRecordingOverlays::missing(const char *what, bool &said) {
    if (said) return;
    said = true;
    logg(LogArea::recorder, QStringLiteral("%1 — not available in this build yet").arg(QLatin1String(what)));
}

void UnavailableRecordingOverlays::runCountdown(int, std::function<void()> completion) {
    missing("countdown", m_countdownSaid);
    // Runs from the event loop, not inside this call, so the caller has returned before the take
    // goes on.
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(completion));
}

void UnavailableRecordingOverlays::showRecordingBar() {
    missing("recording bar", m_barSaid);
}

void UnavailableRecordingOverlays::startClickMonitoring() {
    missing("click animations", m_clicksSaid);
}

void UnavailableRecordingOverlays::showWebcamBubble(const VideoDeviceProbe::CaptureDevice &) {
    missing("webcam bubble", m_webcamSaid);
}
