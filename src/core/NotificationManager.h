#pragma once

#include "support/SharedInstance.h"

#include "core/UserNotifier.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class NotificationBackend;

// User-facing notices through the desktop's notification service. A notice
// is shown when the service answers; when it does not and the notice is
// critical, it goes to `criticalNotice` (its title and body, which the shell
// shows in the upload HUD under the notice's own title) and, as one text
// ("title — body"), to `criticalFallback`. Keeps no state of its own beyond the
// backend and reads no setting: callers choose the sound flag.
//
// send() and requestPermission() may be called from any thread; the work and
// the fallback signal happen on the manager's thread (the main thread).
class NotificationManager : public QObject, public UserNotifier, public LentShared<NotificationManager> {
    Q_OBJECT
public:
    explicit NotificationManager(std::unique_ptr<NotificationBackend> backend, QObject *parent = nullptr);
    ~NotificationManager() override;

    // Shows one notice; returns at once and reports nothing back.
    void send(const QString &title, const QString &body, bool sound, bool critical) override;
    // A held one is dropped at the release when `stillTrue` no longer holds.
    void sendWhile(const QString &title, const QString &body, bool sound, std::function<bool()> stillTrue) override;

    // Calls `completion` (optional) with true when notices can be shown now,
    // false otherwise; on the manager's thread. A desktop has no permission
    // to ask for: notices can be shown exactly when the service answers.
    void requestPermission(std::function<void(bool)> completion = {});

    // The text a critical notice shows in the upload HUD.
    static QString fallbackText(const QString &title, const QString &body);

    // While held, a notice that is not critical waits instead of going to
    // the desktop, which may draw it anywhere, also over a screen being
    // recorded; critical ones still go out at once. Releasing sends what
    // waited, in the order it was sent, except notices whose condition
    // (sendWhile) no longer holds. Main thread only.
    void holdNotices();
    void releaseHeldNotices();
    bool isHoldingNotices() const { return m_holding; }

Q_SIGNALS:
    // A critical notice that the desktop cannot show; the shell hands the text
    // to the upload HUD.
    void criticalFallback(const QString &message);
    // The same notice with its title and body apart, so it can be shown
    // under its own title rather than as an upload's failure.
    void criticalNotice(const QString &title, const QString &body);
    // The desktop took a notice: its popup may now lie over our own floating
    // windows, which the shell raises again.
    void noticeShown();

private:
    void sendHere(const QString &title, const QString &body, bool sound, bool critical);
    void deliver(const QString &title, const QString &body, bool sound);
    void fallback(const QString &title, const QString &body);
    template <typename F>
    void runHere(F &&work);

    struct WaitingNotice {
        QString title, body;
        bool sound = false;
        std::function<bool()> stillTrue;  // empty: always
    };

    std::unique_ptr<NotificationBackend> m_backend;
    bool m_holding = false;
    std::vector<WaitingNotice> m_waiting;
};
