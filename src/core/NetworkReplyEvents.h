#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Qt Network (with the Kerberos, GSSAPI and proxy libraries it links) is
// loaded when the first request is made, not when the app starts (see the
// lazy link in src/core/CMakeLists.txt). Two things would load it at start:
// a network manager made with its owner, and a connection to one of a
// reply's own signals by pointer to member, which takes the address of a
// Qt Network symbol that the dynamic linker must bind as the app loads.
// These helpers avoid both: the manager is made on first use, and a reply's
// signals reach callbacks through a connection made by signature.

// A network manager made by the first get(), on the calling thread, which
// must be the thread every later call comes from.
class OnDemandNetworkAccess {
public:
    OnDemandNetworkAccess();
    ~OnDemandNetworkAccess();
    OnDemandNetworkAccess(const OnDemandNetworkAccess &) = delete;
    OnDemandNetworkAccess &operator=(const OnDemandNetworkAccess &) = delete;

    QNetworkAccessManager &get();
    // Deletes the manager, if one was made (on the thread that made it).
    void reset();

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Calls `callback` on each emission of the reply's signal for as long as
// both the reply and `context` exist. `context` must live on the reply's
// thread.
namespace NetworkReplyEvents {
void onFinished(QNetworkReply *reply, QObject *context, std::function<void()> callback);
void onUploadProgress(QNetworkReply *reply, QObject *context, std::function<void(qint64, qint64)> callback);
void onDownloadProgress(QNetworkReply *reply, QObject *context, std::function<void(qint64, qint64)> callback);
void onRedirected(QNetworkReply *reply, QObject *context, std::function<void(const QUrl &)> callback);
// Ends every connection above from `reply` to `context`.
void disconnect(QNetworkReply *reply, QObject *context);
}  // namespace NetworkReplyEvents

// One connection of NetworkReplyEvents: a child of the reply whose slot
// calls the callback while its context lives.
class NetworkReplyRelay : public QObject {
    Q_OBJECT
public:
    NetworkReplyRelay(QNetworkReply *reply, QObject *context);
    QObject *context() const { return m_context; }

    std::function<void()> finished;
    std::function<void(qint64, qint64)> progress;
    std::function<void(const QUrl &)> redirected;

public Q_SLOTS:
    void relayFinished();
    void relayProgress(qint64 done, qint64 total);
    void relayRedirected(const QUrl &target);

private:
    QPointer<QObject> m_context;
};
