// The media thread: jobs run on it in the order posted, and its end (the
// application's) returns only once the thread is gone, its thread-local
// objects destroyed. The media libraries, the sound server's client and the
// dynamic loader keep objects per thread; a thread still destroying them
// while the process exits runs beside the process's own teardown (seen as
// leaks of those objects at exit under the sanitizers).
#include "platform/multimedia/MediaThread.h"

#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What a thread-local object on the media thread and the test tell each
// other about the thread's end.
struct EndOfThread {
    std::mutex mutex;
    std::condition_variable changed;
    bool endReturned = false;
    bool destroyed = false;
};

// Destroyed with the thread's other thread-local objects. It waits a while
// for end() to return first, as a thread that is slow to go would: a thread
// whose end is not awaited is then seen still going once end() returned.
struct ThreadLocalWatch {
    std::shared_ptr<EndOfThread> end;
    ~ThreadLocalWatch() {
        if (!end) return;
        std::unique_lock lock(end->mutex);
        end->changed.wait_for(lock, std::chrono::seconds(2), [this] { return end->endReturned; });
        end->destroyed = true;
        end->changed.notify_all();
    }
};

void watchThisThreadsEnd(std::shared_ptr<EndOfThread> end) {
    thread_local ThreadLocalWatch watch;
    watch.end = std::move(end);
}

}  // namespace

class TestMediaThread : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jobsRunOnOneThreadInTheOrderPosted() {
        auto order = std::make_shared<std::vector<int>>();
        auto threads = std::make_shared<std::vector<std::thread::id>>();
        constexpr int kJobs = 50;
        for (int i = 0; i < kJobs; ++i)
            MediaThread::post([order, threads, i] {
                order->push_back(i);
                threads->push_back(std::this_thread::get_id());
            });
        MediaThread::end();
        QCOMPARE(int(order->size()), kJobs);
        for (int i = 0; i < kJobs; ++i) QCOMPARE((*order)[i], i);
        for (std::thread::id thread : *threads) {
            QCOMPARE(thread, threads->front());
            QVERIFY(thread != std::this_thread::get_id());
        }
    }

    void itsEndReturnsOnceTheThreadIsGoneWithItsThreadLocals() {
        auto end = std::make_shared<EndOfThread>();
        MediaThread::post([end] { watchThisThreadsEnd(end); });
        MediaThread::end();
        bool destroyedBeforeEndReturned = false;
        {
            const std::lock_guard lock(end->mutex);
            destroyedBeforeEndReturned = end->destroyed;
            end->endReturned = true;
        }
        end->changed.notify_all();
        // Either way the thread's object goes before the test does.
        {
            std::unique_lock lock(end->mutex);
            end->changed.wait(lock, [&end] { return end->destroyed; });
        }
        QVERIFY2(destroyedBeforeEndReturned, "the media thread was still ending after its end returned");
    }

    void aJobAfterTheEndStartsTheThreadAgain() {
        MediaThread::end();
        bool ran = false;
        std::thread::id first;
        MediaThread::post([&ran, &first] {
            ran = true;
            first = std::this_thread::get_id();
        });
        MediaThread::end();
        QVERIFY(ran);
        std::thread::id second;
        MediaThread::post([&second] { second = std::this_thread::get_id(); });
        MediaThread::end();
        QVERIFY(second != std::thread::id());
        QVERIFY(second != std::this_thread::get_id());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestMediaThread)
#include "tst_media_thread.moc"
