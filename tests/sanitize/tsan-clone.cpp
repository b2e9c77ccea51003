// Linked into every program of the ThreadSanitizer build.
//
// The sanitizer (clang 14) intercepts clone() and handles every call as a
// fork: in the child it resets the sanitizer's state of the calling thread.
// A clone that shares the parent's memory (CLONE_VM: QProcess starts
// programs so, with CLONE_VFORK) resets the parent's own state instead, and
// the sanitizer stops the parent ("CHECK failed: ... thr->slot") at the first
// program it starts. Such a clone goes straight to the C library here, as
// it did before the sanitizer intercepted clone (the child only runs until
// it executes the new program); any other goes to the sanitizer. This
// definition takes the place of the sanitizer's, which is weak.

#include <dlfcn.h>
#include <linux/sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int __interceptor_clone(int (*fn)(void *), void *stack, int flags, void *arg, pid_t *parentTid, void *tls,
                                   pid_t *childTid);

extern "C" __attribute__((visibility("default"))) int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...) {
    va_list more;
    va_start(more, arg);
    pid_t *parentTid = va_arg(more, pid_t *);
    void *tls = va_arg(more, void *);
    pid_t *childTid = va_arg(more, pid_t *);
    va_end(more);
    if (flags & CLONE_VM) {
        using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
        static const auto libc = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
        return libc(fn, stack, flags, arg, parentTid, tls, childTid);
    }
    return __interceptor_clone(fn, stack, flags, arg, parentTid, tls, childTid);
}
