#include "editor/model/ParallelFor.h"
#include "support/ImageFormatPlugins.h"
#include "support/LibraryLoadGate.h"
#include "support/LocalThreadPool.h"
#include "support/ParallelLoop.h"
#include "support/SerialQueue.h"
#include "support/WorkerPool.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTest>
#include <QThreadPool>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A load held open on a thread of its own until released: what a worker
// mapping a library with many dependencies looks like to the gate.
class HeldLoad {
public:
    explicit HeldLoad(LibraryLoadGate &gate) {
        m_thread = std::thread([this, &gate] {
            m_id = std::this_thread::get_id();
            gate.load([this] {
                m_inside.set_value();
                m_release.wait();
            });
        });
        m_inside.get_future().wait();
    }
    ~HeldLoad() { finish(); }
    void release() {
        if (!m_released) m_go.set_value();
        m_released = true;
    }
    // Releases the load and waits until the loading thread is done with
    // everything handed to it.
    void finish() {
        release();
        if (m_thread.joinable()) m_thread.join();
    }
    std::thread::id id() const { return m_id; }

private:
    std::promise<void> m_inside;
    std::promise<void> m_go;
    std::shared_future<void> m_release = m_go.get_future().share();
    bool m_released = false;
    std::thread m_thread;
    std::thread::id m_id;
};

// Gives work that should be waiting the chance to run too early: a
// working gate passes however long this is; a broken one shows on any
// machine that starts a thread within it.
void giveItAChance() {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// What ran, in order, and on which thread; written from any thread.
struct Trace {
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    void add(int step) {
        std::lock_guard lock(mutex);
        order.push_back(step);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<int> steps() {
        std::lock_guard lock(mutex);
        return order;
    }
};

}  // namespace

class TestLibraryLoadGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A start asked while a load holds the gate returns at once without
    // making it; the loading thread makes every such start once its load
    // returns, in the order asked, before the gate is free again. With no
    // load under way a start is made at once, on the asking thread.
    void startsDuringALoadAreMadeByTheLoaderInOrder() {
        LibraryLoadGate gate;
        Trace trace;
        QVERIFY(gate.startThread([&] { trace.add(0); }));
        QCOMPARE(trace.threads.front(), std::this_thread::get_id());

        HeldLoad load(gate);
        QVERIFY(gate.isLoading());
        for (int step = 1; step <= 3; ++step) QVERIFY(!gate.startThread([&, step] { trace.add(step); }));
        QCOMPARE(trace.steps(), std::vector<int>{0});

        const std::thread::id loader = load.id();
        load.finish();
        QVERIFY(!gate.isLoading());
        QCOMPARE(trace.steps(), (std::vector<int>{0, 1, 2, 3}));
        for (std::size_t i = 1; i < trace.threads.size(); ++i) QCOMPARE(trace.threads[i], loader);
        QVERIFY(gate.startThread([&] { trace.add(4); }));
        QCOMPARE(trace.threads.back(), std::this_thread::get_id());
    }

    // On the loading thread the gate is its own: a start asked from inside
    // the load, or by a start handed over, is made at once, and a load
    // inside the load runs (nothing waits for itself).
    void theLoadingThreadNeverWaitsForItself() {
        LibraryLoadGate gate;
        Trace trace;
        gate.load([&] {
            QVERIFY(gate.startThread([&] { trace.add(1); }));
            gate.load([&] { trace.add(2); });
        });
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2}));

        HeldLoad load(gate);
        std::atomic<bool> nestedAtOnce{false};
        QVERIFY(!gate.startThread([&] {
            trace.add(3);
            // Made by the loader after its load: a further start from here
            // is made at once, not queued behind itself.
            nestedAtOnce = gate.startThread([&] { trace.add(4); });
        }));
        load.finish();
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2, 3, 4}));
        QVERIFY(nestedAtOnce);
    }

    // A load waits for a start under way (so the start never meets the
    // loader's lock), and begins once it is made.
    void aLoadWaitsForAStartUnderWay() {
        LibraryLoadGate gate;
        std::atomic<bool> loaded{false};
        std::thread loader;
        QVERIFY(gate.startThread([&] {
            loader = std::thread([&] { gate.load([&] { loaded = true; }); });
            giveItAChance();
            QVERIFY(!loaded);
        }));
        loader.join();
        QVERIFY(loaded);
    }

    // A queue asked for its first job while one of our loads runs takes the
    // job and returns; its worker starts after the load and runs the jobs
    // queued meanwhile in order, off the asking thread.
    void aQueueWhoseStartWaitsStillTakesAndRunsItsJobs() {
        Trace trace;
        SerialQueue queue(QStringLiteral("com.quibra.gate"));
        {
            HeldLoad load(LibraryLoadGate::shared());
            for (int step = 1; step <= 3; ++step) queue.async([&, step] { trace.add(step); });
            QVERIFY(queue.hasWorker());
            giveItAChance();
            QVERIFY(trace.steps().empty());
        }
        queue.async([&] { trace.add(4); });
        queue.drain();
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2, 3, 4}));
        for (const std::thread::id id : trace.threads) QVERIFY(id != std::this_thread::get_id());
    }

    // A queue that goes while its worker's start is still owed (the app
    // quitting during a load) first runs what it was given.
    void aQueueGoingWithItsStartOwedRunsItsJobs() {
        Trace trace;
        HeldLoad load(LibraryLoadGate::shared());
        std::promise<void> queued;
        std::thread owner([&] {
            SerialQueue queue(QStringLiteral("com.quibra.gate2"));
            queue.async([&] { trace.add(1); });
            queue.async([&] { trace.add(2); });
            queued.set_value();
        });
        queued.get_future().wait();
        giveItAChance();
        QVERIFY(trace.steps().empty());
        load.release();
        owner.join();
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2}));
    }

    // The pool's jobs asked during a load are queued once it is done, in
    // the order asked.
    void poolJobsAskedDuringALoadRunAfterItInOrder() {
        Trace trace;
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        {
            HeldLoad load(LibraryLoadGate::shared());
            for (int step = 1; step <= 3; ++step) WorkerPool::start([&, step] { trace.add(step); }, &pool);
            giveItAChance();
            QVERIFY(trace.steps().empty());
        }
        QVERIFY(pool.waitForDone(60000));
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2, 3}));
    }

    // A window's own pool that goes during a load queues the jobs still
    // handed over itself and waits for them, as it waits for every job it
    // was given; another owner's starts stay with the loader.
    void aLocalPoolGoingDuringALoadRunsItsJobsFirst() {
        Trace trace;
        QThreadPool other;
        HeldLoad load(LibraryLoadGate::shared());
        WorkerPool::start([&] { trace.add(9); }, &other);
        {
            LocalThreadPool pool;
            pool.setMaxThreadCount(1);  // one after another: the order shows
            for (int step = 1; step <= 2; ++step) WorkerPool::start([&, step] { trace.add(step); }, &pool);
        }
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2}));
        load.finish();
        QVERIFY(other.waitForDone(60000));
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2, 9}));
    }

    // The application's end waits for a load under way and the starts
    // handed to it before it waits for the pool: a job asked during the
    // load is not queued after the pool was last waited for.
    void theEndWaitsForTheStartsHandedOver() {
        Trace trace;
        QThreadPool pool;
        HeldLoad load(LibraryLoadGate::shared());
        WorkerPool::start([&] { trace.add(1); }, &pool);
        std::thread ending([&] {
            LibraryLoadGate::shared().waitUntilFree();
            pool.waitForDone();
            trace.add(2);
        });
        load.release();
        ending.join();
        QCOMPARE(trace.steps(), (std::vector<int>{1, 2}));
    }

    // A loop whose jobs were handed to a loading thread is finished by the
    // thread that waits for it, while the load still runs: every index once,
    // there; the jobs made after the load find nothing left.
    void aLoopWaitedForDuringALoadIsRunByItsWaiter() {
        constexpr size_t kCount = 40;
        std::vector<std::atomic<int>> runs(kCount);
        Trace trace;
        LocalThreadPool pool;
        pool.setMaxThreadCount(3);
        HeldLoad load(LibraryLoadGate::shared());
        ParallelLoop loop = ParallelLoop::start(&pool, 3, kCount, [&](size_t i) {
            ++runs[i];
            trace.add(int(i));
        });
        giveItAChance();
        QVERIFY(trace.steps().empty());
        auto waited = std::async(std::launch::async, [&loop] {
            loop.waitForFinished();
            return std::this_thread::get_id();
        });
        const bool finished = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        load.finish();
        QVERIFY2(finished, "the waiter waited for the load");
        const std::thread::id waiter = waited.get();
        QVERIFY(!loop.isRunning());
        QVERIFY(loop.future().isFinished());
        QVERIFY(pool.waitForDone(60000));
        for (size_t i = 0; i < kCount; ++i) QCOMPARE(runs[i].load(), 1);
        QVERIFY(std::all_of(trace.threads.begin(), trace.threads.end(), [waiter](auto id) { return id == waiter; }));
    }

    // Without a load the pool's jobs do the work; a cancel skips what is
    // not begun and lets what is under way finish.
    void aLoopRunsOnItsPoolAndStopsWhenCancelled() {
        constexpr size_t kCount = 200;
        std::vector<std::atomic<int>> runs(kCount);
        Trace trace;
        LocalThreadPool pool;
        pool.setMaxThreadCount(2);
        ParallelLoop all = ParallelLoop::start(&pool, 2, kCount, [&](size_t i) {
            ++runs[i];
            if (i == 0) trace.add(0);
        });
        all.future().waitForFinished();
        QVERIFY(!all.isRunning());
        for (size_t i = 0; i < kCount; ++i) QCOMPARE(runs[i].load(), 1);
        QVERIFY(trace.threads.at(0) != std::this_thread::get_id());

        // No job (a pool of one thread, kept for the waiter): the waiter
        // does it all.
        std::atomic<int> alone{0};
        ParallelLoop waiterOnly = ParallelLoop::start(&pool, 0, 10, [&](size_t) { ++alone; });
        QVERIFY(waiterOnly.isRunning());
        waiterOnly.waitForFinished();
        QCOMPARE(alone.load(), 10);

        std::promise<void> go;
        std::shared_future<void> released = go.get_future().share();
        std::promise<void> begun;
        std::atomic<int> ran{0};
        ParallelLoop stopped = ParallelLoop::start(&pool, 1, kCount, [&](size_t i) {
            ++ran;
            if (i == 0) {
                begun.set_value();
                released.wait();
            }
        });
        begun.get_future().wait();
        stopped.cancel();
        go.set_value();
        stopped.waitForFinished();
        QCOMPARE(ran.load(), 1);
    }

    // The editor's split of a picture over threads: every row in exactly one
    // part; while a load holds the gate the caller does every part itself and
    // returns without waiting for the load (its helpers' starts are handed
    // to the loading thread, and find nothing left once made).
    void aSplitWaitedForDuringALoadIsDoneByItsCaller() {
        constexpr int kRows = 4096;
        constexpr qint64 kWork = qint64(kRows) << 18;  // worth a thread per processor
        const auto split = [&](std::vector<std::atomic<int>> &rows, Trace &trace) {
            parallelFor(kRows, kWork, [&](int begin, int end) {
                trace.add(begin);
                for (int row = begin; row < end; ++row) ++rows[size_t(row)];
            });
            return std::this_thread::get_id();
        };
        {
            std::vector<std::atomic<int>> rows(kRows);
            Trace trace;
            split(rows, trace);
            for (const std::atomic<int> &row : rows) QCOMPARE(row.load(), 1);
        }
        std::vector<std::atomic<int>> rows(kRows);
        Trace trace;
        HeldLoad load(LibraryLoadGate::shared());
        auto waited = std::async(std::launch::async, [&] { return split(rows, trace); });
        const bool finished = waited.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        load.finish();
        QVERIFY2(finished, "the split waited for the load");
        const std::thread::id caller = waited.get();
        for (const std::atomic<int> &row : rows) QCOMPARE(row.load(), 1);
        QVERIFY(trace.threads.size() > 1 || std::thread::hardware_concurrency() < 2);
        QVERIFY2(std::all_of(trace.threads.begin(), trace.threads.end(), [caller](auto id) { return id == caller; }),
                 "a part ran on a thread started during the load");
    }

    // Qt's image format plugins are loaded through the gate: not while
    // another load holds it, and all of them once it is free.
    void imageFormatPluginsLoadThroughTheGate() {
        const QString gif =
            QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)).filePath(QStringLiteral("imageformats/libqgif.so"));
        if (!QFile::exists(gif)) QSKIP("Qt's GIF plugin is not installed");
        const QByteArray file = QFile::encodeName(gif);
        const auto mapped = [&file] {
            void *handle = dlopen(file.constData(), RTLD_LAZY | RTLD_NOLOAD);
            if (handle) dlclose(handle);
            return handle != nullptr;
        };
        QVERIFY(!mapped());
        HeldLoad load(LibraryLoadGate::shared());
        std::thread loading([] { ImageFormatPlugins::load(); });
        giveItAChance();
        const bool early = mapped() || ImageFormatPlugins::isLoaded();
        load.finish();
        loading.join();
        QVERIFY2(!early, "the plugins were loaded while another load held the gate");
        QVERIFY(ImageFormatPlugins::isLoaded());
        QVERIFY(mapped());
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestLibraryLoadGate)
#include "tst_library_load_gate.moc"
