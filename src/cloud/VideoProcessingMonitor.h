#pragma once

#include "support/SharedInstance.h"

#include "cloud/VideoProcessingState.h"

#include "core/NetworkReplyEvents.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>

class ServiceConfig;

// Asks the web service every 6 s how far the encoding of each watched video
// has come, and publishes one state per video. A video leaves the watch
// when the service reports it ready, failed or gone (404); every other
// answer leaves it watched, silently. Nothing is kept across launches.
//
// Main thread only. At most one status request per video is in flight (a
// poll may take 20 s, longer than the interval), and a reply for a video
// that is no longer watched is dropped, so a late "Processing 40%" never
// replaces "Ready to watch".
class VideoProcessingMonitor : public QObject, public LentShared<VideoProcessingMonitor> {
    Q_OBJECT
public:
    static constexpr const char *kStatusPath = "/api/video-status.php";
    static constexpr int kPollIntervalMs = 6000;
    static constexpr int kRequestTimeoutMs = 20000;
    static constexpr qint64 kMaxReplyBytes = 1 << 20;

    struct Services {
        const ServiceConfig &config;
        // The account's API key (trimmed here).
        std::function<QString()> apiKey;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    explicit VideoProcessingMonitor(Services services, QObject *parent = nullptr);
    ~VideoProcessingMonitor() override;

    const QHash<QString, VideoProcessingState> &states() const { return m_states; }
    std::optional<VideoProcessingState> state(const QString &uniqueID) const;
    QString summary(const QString &uniqueID) const;
    bool isWatching(const QString &uniqueID) const { return m_watching.contains(uniqueID); }
    bool isTimerRunning() const { return m_timer.isActive(); }
    int requestsInFlight() const { return int(m_inFlight.size()); }

    void watch(const QString &uniqueID);
    // Only when no state is known for the video.
    void watchIfNeeded(const QString &uniqueID);
    // Polls every watched video now (the timer calls it).
    void poll();

    // The request body: "unique_id=" and the id, percent-encoded.
    static QByteArray statusBody(const QString &uniqueID);

    // What one status reply says: the video is gone (404 with a JSON
    // object), or its encoding stands so far; nullopt for any other answer
    // (not an object, no "status":"success").
    struct StatusReport {
        bool missing = false;
        int encodeProgress = 0;
        bool ready = false;
        bool failed = false;
    };
    static std::optional<StatusReport> parseStatusReply(int status, const QByteArray &body);

Q_SIGNALS:
    void statesChanged();

private:
    void fetch(const QString &uniqueID, const QUrl &url, const QString &apiKey);
    void handleReply(const QString &uniqueID, int status, const QByteArray &body);
    void stopTimerIfIdle();

    Services m_s;
    QHash<QString, VideoProcessingState> m_states;
    QSet<QString> m_watching;
    QSet<QString> m_inFlight;
    QTimer m_timer;
    OnDemandNetworkAccess m_network;
};
