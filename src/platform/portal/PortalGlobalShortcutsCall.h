#pragma once

#include "platform/portal/PortalRequest.h"

#include <QObject>
#include <QTimer>

#include <functional>

// One portal request made without blocking: the method is called, and the
// answer in the request's Response signal (or the time running out, or the
// call failing) is handed to `done` on the calling thread's event loop,
// exactly once. For requests that may wait on the user for a long time
// (the desktop's shortcut dialog), which no thread should sit out.
// Deleting the call before it is done drops the answer and closes the request.
class PortalGlobalShortcutsCall : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const PortalRequest::Reply &)>;

    PortalGlobalShortcutsCall(PortalEndpoint endpoint, QString interface, QString method, QObject *parent = nullptr);
    ~PortalGlobalShortcutsCall() override;

    // Calls the method with `args` and `options` (a handle token added).
    void start(const QVariantList &args, QVariantMap options, int timeoutMs, Done done);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    bool listen(const QString &path);
    void stopListening();
    void finish(const PortalRequest::Reply &reply);

    PortalEndpoint m_endpoint;
    QString m_interface;
    QString m_method;
    QString m_path;
    QTimer m_timer;
    Done m_done;
};
