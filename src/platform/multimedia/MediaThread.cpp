#include "platform/multimedia/MediaThread.h"

#include "platform/multimedia/PluginThreadStarts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <pthread.h>

#include <deque>
#include <mutex>
#include <thread>

namespace MediaThread {
namespace {

// One run of the thread, from its first job to end(). The thread is a
// joinable std::thread running a Qt event loop, not a QThread: Qt starts
// its threads detached, and QThread::wait() returns once the thread said it
// finished, while the thread goes on to destroy its thread-local objects
// (those the media libraries, the sound server's client and the dynamic
// loader keep per thread) beside whatever the waiting thread does next. At
// the application's end that was the process's own teardown: the thread was
// still ending as the process exited. A join returns once the thread is
// gone.
struct Run {
    std::mutex mutex;
    // Jobs posted before the thread's event loop was there, in order.
    std::deque<std::function<void()>> waiting;
    // Lives on the thread while its event loop runs: jobs are queued calls
    // to it. Null before and after.
    QObject *host = nullptr;
    QEventLoop *loop = nullptr;
    // Made by the start (see PluginThreadStarts); joined by end().
    std::thread thread;

    // Under `mutex`: queues `job` behind those posted before.
    void queueLocked(std::function<void()> job) {
        if (host)
            QMetaObject::invokeMethod(host, std::move(job), Qt::QueuedConnection);
        else
            waiting.push_back(std::move(job));
    }

    // The thread's body: its event loop, until end()'s last job stops it.
    void run() {
        pthread_setname_np(pthread_self(), "quibra-media");
        {
            QEventLoop events;
            QObject receiver;
            {
                const std::lock_guard guard(mutex);
                loop = &events;
                host = &receiver;
                for (std::function<void()> &job : waiting)
                    QMetaObject::invokeMethod(host, std::move(job), Qt::QueuedConnection);
                waiting.clear();
            }
            events.exec();
            {
                const std::lock_guard guard(mutex);
                host = nullptr;
                loop = nullptr;
            }
            // What the last jobs left to deleteLater(), as a QThread does
            // once its event loop returned.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

std::mutex &lock() {
    static std::mutex m;
    return m;
}

// The run under way, if any. Never destroyed with the statics: a run ends
// through end() only, which joins its thread.
Run *&current() {
    static Run *run = nullptr;
    return run;
}

Run *startedRun() {
    const std::lock_guard guard(lock());
    Run *&run = current();
    if (!run) {
        run = new Run;
        Run *made = run;
        // Jobs posted before the thread runs wait in `waiting`.
        PluginThreadStarts::start(
            [made] {
                std::thread thread([made] { made->run(); });
                const std::lock_guard runGuard(made->mutex);
                made->thread = std::move(thread);
            },
            made);
        qAddPostRoutine(end);
    }
    return run;
}

}  // namespace

void post(std::function<void()> job) {
    Run *run = startedRun();
    const std::lock_guard guard(run->mutex);
    run->queueLocked(std::move(job));
}

// The jobs already posted run (the last one ends the event loop), then the
// thread is joined. Players are gone by then; their teardown jobs were among
// those posted.
void end() {
    Run *ended = nullptr;
    {
        const std::lock_guard guard(lock());
        std::swap(ended, current());
    }
    if (!ended) return;
    // Its start may still be owed by a loading thread: made here first.
    PluginThreadStarts::makeNow(ended);
    std::thread thread;
    {
        const std::lock_guard guard(ended->mutex);
        ended->queueLocked([ended] { ended->loop->quit(); });
        thread = std::move(ended->thread);
    }
    if (thread.joinable()) thread.join();
    delete ended;
}

}  // namespace MediaThread
