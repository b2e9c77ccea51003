// Loaded (LD_PRELOAD) into the test programs of the ThreadSanitizer build and
// the programs they start. Qt is not built with the sanitizer: the locks that
// order a queued call or posted event before its delivery, and a job handed
// to a thread pool before it runs, are taken inside Qt's libraries, where the
// sanitizer sees nothing. Without them every result a worker hands to the
// main thread would be reported as a race.
//
// So this library stands in front of the calls into Qt that make those
// orderings (the app's own calls, and those between Qt's libraries, go
// through the dynamic linker; calls inside one Qt library don't, and stay
// unseen) and tells the sanitizer about them:
// - posting an event, a queued call or a signal releases one ordering point,
//   and delivering any event acquires it: what a thread did before it posted
//   comes before whatever the receiver does once it handles its next event,
//   which is what Qt's lock on the event queue guarantees.
// - a function handed to a thread pool is wrapped: the hand-over releases a
//   point of its own, and the job acquires it when it starts.
// - the event or job that Qt allocates inside the call, after that release,
//   is allocated unseen (the sanitizer ignores the calling thread meanwhile),
//   so its reading and freeing by the receiver are not taken for races. No
//   code of the app runs inside those calls, except where a call runs its
//   receivers at once (a direct connection): those are not ignored.
// Built without the sanitizer: where no sanitizer runtime is loaded (the
// helper programs a test starts inherit LD_PRELOAD) it only forwards.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <sys/syscall.h>
#include <unistd.h>

extern "C" {
void __tsan_acquire(void *addr) __attribute__((weak));
void __tsan_release(void *addr) __attribute__((weak));
// The runtime's own ignore calls are not exported from the programs; these
// annotations do the same (reads and writes are ignored together).
void AnnotateIgnoreWritesBegin(const char *file, int line) __attribute__((weak));
void AnnotateIgnoreWritesEnd(const char *file, int line) __attribute__((weak));
}

namespace {

// Released by every post, acquired by every delivery.
char postedEvents;

void release(void *point) {
    if (__tsan_release) __tsan_release(point);
}

void acquire(void *point) {
    if (__tsan_acquire) __tsan_acquire(point);
}

// Runs `call` with the calling thread's memory accesses ignored, when
// `ignore` holds.
template <typename Call>
auto unseen(bool ignore, Call &&call) {
    ignore = ignore && AnnotateIgnoreWritesBegin && AnnotateIgnoreWritesEnd;
    struct End {
        bool active;
        ~End() {
            if (active) AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
        }
    } end{ignore};
    if (ignore) AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
    return call();
}

bool onMainThread() {
    return syscall(SYS_gettid) == getpid();
}

// A call made with Qt::BlockingQueuedConnection returns once the receiver's
// thread ran it, which Qt signals with a semaphore of its own. The call's
// slot object (QtPrivate::QSlotObjectBase: a reference count, then its one
// function) is given a function that runs Qt's and then releases this
// point, which the caller acquires when the call returns.
char blockingCallsDone;
using SlotImpl = void (*)(int which, void *slot, void *receiver, void **args, bool *ret);
constexpr int kSlotDestroy = 0;
constexpr int kSlotCall = 1;
std::mutex slotMutex;
std::unordered_map<void *, SlotImpl> &slotImpls() {
    static auto *impls = new std::unordered_map<void *, SlotImpl>;
    return *impls;
}
SlotImpl *slotImplOf(void *slot) {
    return reinterpret_cast<SlotImpl *>(static_cast<char *>(slot) + sizeof(void *));
}
void releasingSlotImpl(int which, void *slot, void *receiver, void **args, bool *ret) {
    SlotImpl original;
    {
        std::lock_guard lock(slotMutex);
        original = slotImpls().at(slot);
        if (which == kSlotDestroy) slotImpls().erase(slot);
    }
    if (which == kSlotDestroy) *slotImplOf(slot) = original;
    original(which, slot, receiver, args, ret);
    if (which == kSlotCall) release(&blockingCallsDone);
}
void releaseAfterCall(void *slot) {
    std::lock_guard lock(slotMutex);
    slotImpls()[slot] = *slotImplOf(slot);
    *slotImplOf(slot) = &releasingSlotImpl;
}

// Qt::ConnectionType
constexpr int kQueuedConnection = 2;
constexpr int kBlockingQueuedConnection = 3;

// Qt's own definition of the function this library stands in front of.
void *qtFunction(const char *mangledName) {
    void *function = dlsym(RTLD_NEXT, mangledName);
    if (!function) {
        // Qt loaded with a library the program opened itself (the app's
        // front opens the application library), outside the global scope.
        if (void *core = dlopen("libQt6Core.so.6", RTLD_LAZY | RTLD_NOLOAD)) function = dlsym(core, mangledName);
    }
    if (!function) {
        std::fprintf(stderr, "tsan-qt-sync: %s not found: %s\n", mangledName, dlerror());
        std::abort();
    }
    return function;
}

using Job = std::function<void()>;

// The job, ordered after everything its submitter did before handing it over.
void orderJob(Job *job) {
    if (!*job) return;
    auto point = std::make_shared<char>();
    Job ordered = [point, inner = std::move(*job)] {
        acquire(point.get());
        inner();
    };
    *job = std::move(ordered);
    // After the wrapper is made: the job's thread frees it.
    release(point.get());
}

}  // namespace

// Each stand-in is a C function with the mangled name of Qt's, and the same
// parameters as the machine passes them: `this` first for members, and a
// std::function by value as a pointer to the caller's copy.
#define QT_STAND_IN(Return, mangled, params)                                                             \
    extern "C" __attribute__((visibility("default"))) Return mangled##_standIn params __asm__(#mangled); \
    extern "C" Return mangled##_standIn params

#define QT_REAL(Return, mangled, params) \
    static const auto real = reinterpret_cast<Return(*) params>(qtFunction(#mangled))

// QCoreApplication::postEvent(QObject *, QEvent *, int)
QT_STAND_IN(void, _ZN16QCoreApplication9postEventEP7QObjectP6QEventi, (void *receiver, void *event, int priority)) {
    QT_REAL(void, _ZN16QCoreApplication9postEventEP7QObjectP6QEventi, (void *, void *, int));
    release(&postedEvents);
    unseen(true, [&] { real(receiver, event, priority); });
}

// QMetaObject::invokeMethodImpl(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *): the functor
// form of invokeMethod().
QT_STAND_IN(bool, _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv,
            (void *object, void *slot, int type, void *ret)) {
    QT_REAL(bool, _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv,
            (void *, void *, int, void *));
    release(&postedEvents);
    // Queued: Qt allocates the call's event. Otherwise the call may run here
    // and now.
    const bool blocking = type == kBlockingQueuedConnection;
    if (blocking && slot) releaseAfterCall(slot);
    const bool called = unseen(type == kQueuedConnection || blocking, [&] { return real(object, slot, type, ret); });
    if (blocking) acquire(&blockingCallsDone);
    return called;
}

// QMetaObject::activate(QObject *, int, void **): a signal emitted (the
// three forms moc's code calls).
QT_STAND_IN(void, _ZN11QMetaObject8activateEP7QObjectiPPv, (void *sender, int signal, void **argv)) {
    QT_REAL(void, _ZN11QMetaObject8activateEP7QObjectiPPv, (void *, int, void **));
    release(&postedEvents);
    // Off the main thread a signal mostly reaches receivers elsewhere, in
    // events Qt allocates; on it, its receivers mostly run at once.
    unseen(!onMainThread(), [&] { real(sender, signal, argv); });
}

// QMetaObject::activate(QObject *, const QMetaObject *, int, void **)
QT_STAND_IN(void, _ZN11QMetaObject8activateEP7QObjectPKS_iPPv,
            (void *sender, const void *meta, int signal, void **argv)) {
    QT_REAL(void, _ZN11QMetaObject8activateEP7QObjectPKS_iPPv, (void *, const void *, int, void **));
    release(&postedEvents);
    unseen(!onMainThread(), [&] { real(sender, meta, signal, argv); });
}

// QMetaObject::activate(QObject *, int, int, void **)
QT_STAND_IN(void, _ZN11QMetaObject8activateEP7QObjectiiPPv, (void *sender, int offset, int signal, void **argv)) {
    QT_REAL(void, _ZN11QMetaObject8activateEP7QObjectiiPPv, (void *, int, int, void **));
    release(&postedEvents);
    unseen(!onMainThread(), [&] { real(sender, offset, signal, argv); });
}

// QCoreApplicationPrivate::sendThroughObjectEventFilters(QObject *, QEvent *):
// called by QApplication for every event it delivers, on every thread.
QT_STAND_IN(bool, _ZN23QCoreApplicationPrivate29sendThroughObjectEventFiltersEP7QObjectP6QEvent,
            (void *receiver, void *event)) {
    QT_REAL(bool, _ZN23QCoreApplicationPrivate29sendThroughObjectEventFiltersEP7QObjectP6QEvent, (void *, void *));
    acquire(&postedEvents);
    return real(receiver, event);
}

// QCoreApplication::notify(QObject *, QEvent *): reached from QGuiApplication
// (programs without widgets).
QT_STAND_IN(bool, _ZN16QCoreApplication6notifyEP7QObjectP6QEvent, (void *self, void *receiver, void *event)) {
    QT_REAL(bool, _ZN16QCoreApplication6notifyEP7QObjectP6QEvent, (void *, void *, void *));
    acquire(&postedEvents);
    return real(self, receiver, event);
}

// QThreadPool::start(std::function<void()>, int)
QT_STAND_IN(void, _ZN11QThreadPool5startESt8functionIFvvEEi, (void *pool, Job *job, int priority)) {
    QT_REAL(void, _ZN11QThreadPool5startESt8functionIFvvEEi, (void *, Job *, int));
    orderJob(job);
    unseen(true, [&] { real(pool, job, priority); });
}

// QThreadPool::tryStart(std::function<void()>)
QT_STAND_IN(bool, _ZN11QThreadPool8tryStartESt8functionIFvvEE, (void *pool, Job *job)) {
    QT_REAL(bool, _ZN11QThreadPool8tryStartESt8functionIFvvEE, (void *, Job *));
    orderJob(job);
    return unseen(true, [&] { return real(pool, job); });
}

// QThreadPool::startOnReservedThread(std::function<void()>)
QT_STAND_IN(void, _ZN11QThreadPool21startOnReservedThreadESt8functionIFvvEE, (void *pool, Job *job)) {
    QT_REAL(void, _ZN11QThreadPool21startOnReservedThreadESt8functionIFvvEE, (void *, Job *));
    orderJob(job);
    unseen(true, [&] { real(pool, job); });
}

// QRunnable::create(std::function<void()>): a job made into a runnable to
// be started later.
QT_STAND_IN(void *, _ZN9QRunnable6createESt8functionIFvvEE, (Job * job)) {
    QT_REAL(void *, _ZN9QRunnable6createESt8functionIFvvEE, (Job *));
    orderJob(job);
    return unseen(true, [&] { return real(job); });
}
