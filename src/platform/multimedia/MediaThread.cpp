#include "platform/multimedia/MediaThread.h"

#include "platform/multimedia/PluginThreadStarts.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <mutex>

namespace MediaThread {
namespace {

struct Running {
    QThread *thread = nullptr;
    // Lives on the thread: jobs are queued calls to it.
    QObject *host = nullptr;
};

std::mutex &lock() {
    static std::mutex m;
    return m;
}

Running &running() {
    static Running r;
    return r;
}

// At the application's end: the jobs already posted run (the last one ends
// the event loop), then the thread is joined. Players are gone by then;
// their teardown jobs were among those posted.
void finish() {
    Running ended;
    {
        const std::lock_guard guard(lock());
        std::swap(ended, running());
    }
    if (!ended.thread) return;
    QThread *thread = ended.thread;
    // Its start may still be owed by a loading thread: made here first.
    PluginThreadStarts::makeNow(thread);
    QMetaObject::invokeMethod(
        ended.host, [thread] { thread->quit(); }, Qt::QueuedConnection);
    thread->wait();
    // Ended: nothing runs on the thread any more.
    delete ended.host;
    delete thread;
}

QObject *host() {
    const std::lock_guard guard(lock());
    Running &r = running();
    if (!r.host) {
        r.thread = new QThread;
        r.thread->setObjectName(QStringLiteral("quibra-media"));
        r.host = new QObject;
        r.host->moveToThread(r.thread);
        // Jobs posted before the thread runs wait in its queue.
        QThread *thread = r.thread;
        PluginThreadStarts::start([thread] { thread->start(); }, thread);
        qAddPostRoutine(finish);
    }
    return r.host;
}

}  // namespace

void post(std::function<void()> job) {
    QMetaObject::invokeMethod(host(), std::move(job), Qt::QueuedConnection);
}

}  // namespace MediaThread
