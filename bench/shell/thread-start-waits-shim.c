// Preloaded into a bench's program: logs every thread start made on the
// main thread that took longer than THREAD_START_WAITS_MS (default 50 ms),
// with the dlopen calls under way on other threads when it began, and every
// dlopen that took longer than that, each start with its callers' frames.
// Lines go to $THREAD_START_WAITS_LOG.
// Only calls that go through the dynamic symbol table are seen (the
// program's and its libraries' own dlopen and pthread_create calls).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { kSlots = 32 };
struct Slot {
    int used;
    pid_t tid;
    double start;
    char file[160];
};
static struct Slot slots[kSlots];
static pthread_mutex_t slotsLock = PTHREAD_MUTEX_INITIALIZER;

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static double thresholdMs(void) {
    const char *v = getenv("THREAD_START_WAITS_MS");
    return v ? atof(v) : 50.0;
}

static void logLine(const char *line) {
    const char *path = getenv("THREAD_START_WAITS_LOG");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line, strlen(line));
    (void)ignored;
    close(fd);
}

static const char *base(const char *file) {
    const char *slash = file ? strrchr(file, '/') : NULL;
    return slash ? slash + 1 : (file ? file : "(self)");
}

void *dlopen(const char *file, int mode) {
    static void *(*real)(const char *, int);
    if (!real) real = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    const pid_t tid = (pid_t)syscall(SYS_gettid);
    int slot = -1;
    const double start = nowMs();
    pthread_mutex_lock(&slotsLock);
    for (int i = 0; i < kSlots; ++i) {
        if (!slots[i].used) {
            slot = i;
            slots[i].used = 1;
            slots[i].tid = tid;
            slots[i].start = start;
            snprintf(slots[i].file, sizeof slots[i].file, "%s", base(file));
            break;
        }
    }
    pthread_mutex_unlock(&slotsLock);
    void *handle = real(file, mode);
    const double took = nowMs() - start;
    if (slot >= 0) {
        pthread_mutex_lock(&slotsLock);
        slots[slot].used = 0;
        pthread_mutex_unlock(&slotsLock);
    }
    if (took > thresholdMs()) {
        char line[400];
        snprintf(line, sizeof line, "%d dlopen %.0f ms tid %d %s%s\n", getpid(), took, tid, base(file),
                 tid == getpid() ? " (main thread)" : "");
        logLine(line);
    }
    return handle;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*routine)(void *), void *arg) {
    static int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    if (!real) real = (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))dlsym(RTLD_NEXT, "pthread_create");
    if ((pid_t)syscall(SYS_gettid) != getpid()) return real(thread, attr, routine, arg);
    char inFlight[1200] = "";
    const double start = nowMs();
    pthread_mutex_lock(&slotsLock);
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used && slots[i].tid != getpid()) {
            char one[220];
            snprintf(one, sizeof one, " [%s, tid %d, %.0f ms in]", slots[i].file, slots[i].tid, start - slots[i].start);
            strncat(inFlight, one, sizeof inFlight - strlen(inFlight) - 1);
        }
    }
    pthread_mutex_unlock(&slotsLock);
    const int result = real(thread, attr, routine, arg);
    const double took = nowMs() - start;
    if (took > thresholdMs()) {
        char line[1500];
        snprintf(line, sizeof line, "%d main-thread pthread_create %.0f ms; dlopen under way:%s\n", getpid(), took,
                 inFlight[0] ? inFlight : " none");
        logLine(line);
        // Who asked: the callers' frames, indented under the line.
        void *frames[14];
        const int depth = backtrace(frames, 14);
        char **names = backtrace_symbols(frames, depth);
        for (int i = 1; names && i < depth; ++i) {
            snprintf(line, sizeof line, "    %s\n", names[i]);
            logLine(line);
        }
        free(names);
    }
    return result;
}
