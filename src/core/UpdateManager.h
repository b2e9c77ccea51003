#pragma once

#include "support/SharedInstance.h"

#include "core/NetworkReplyEvents.h"
#include "core/UpdateCheckStatus.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// Checks an HTTPS version feed (UpdateFeed) for a newer version of the
// application. Check only: nothing is downloaded besides the small feed and
// nothing is installed or run; packages normally come from the system's
// package manager. The feed's address is the setting "updateFeedURL"; when
// it is empty no check can start and unavailableReason() says why.
//
// Published state (`canCheckForUpdates`, `checkStatus`) changes only on the
// manager's thread (the main thread). A check that gets no answer ends as
// `failed` after a time-out.
class UpdateManager : public QObject, public LentShared<UpdateManager> {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(UpdateCheckStatus checkStatus READ checkStatus NOTIFY checkStatusChanged)

public:
    static constexpr const char *kFeedURLKey = "updateFeedURL";
    static constexpr int kDefaultTransferTimeoutMs = 15000;  // no bytes for this long
    static constexpr int kDefaultTotalTimeoutMs = 30000;     // whole check
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;

    // `store` holds "updateFeedURL"; `currentVersion` is this build's.
    explicit UpdateManager(QSettings &store, QString currentVersion = QStringLiteral(QUIBRA_VERSION),
                           QObject *parent = nullptr);
    ~UpdateManager() override;

    // True when a feed is configured and no check is running.
    bool canCheckForUpdates() const;
    UpdateCheckStatus checkStatus() const { return m_status; }
    // Why no check can start, for the menu item's tooltip and the About
    // window; empty when one can (or one is running).
    QString unavailableReason() const;
    // After `updateAvailable`: the newer version and its page (may be empty).
    QString latestVersion() const { return m_latestVersion; }
    QUrl releaseURL() const { return m_releaseURL; }
    // After `failed`: what went wrong, user-readable.
    QString failureReason() const { return m_failureReason; }
    QString currentVersion() const { return m_currentVersion; }

    // A user-requested check: does nothing unless canCheckForUpdates().
    void checkForUpdates();
    // Sets `checkStatus` on the manager's thread (at once when called there).
    void setStatus(UpdateCheckStatus status);
    // Reads "updateFeedURL" again (after the setting changed).
    void refreshFeedURL();
    void setTimeouts(int transferTimeoutMs, int totalTimeoutMs);

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void checkStatusChanged();

private:
    enum class Abort { none, timeout, tooLarge, unsafeRedirect };

    void finishCheck(QNetworkReply *reply);
    void fail(const QString &reason);
    void setCanCheckIfChanged();

    QSettings &m_store;
    QString m_currentVersion;
    QUrl m_feedURL;
    QString m_feedProblem;
    bool m_lastCanCheck = false;
    UpdateCheckStatus m_status = UpdateCheckStatus::idle;
    QString m_latestVersion;
    QUrl m_releaseURL;
    QString m_failureReason;

    OnDemandNetworkAccess m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    Abort m_abort = Abort::none;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    int m_totalTimeoutMs = kDefaultTotalTimeoutMs;
};
