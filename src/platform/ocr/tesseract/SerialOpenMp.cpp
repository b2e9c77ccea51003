#include "platform/ocr/tesseract/SerialOpenMp.h"

#include "platform/ocr/ImportSlots.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using RegionBody = void (*)(void *);

// The runtime's own entry points, as the dynamic linker bound them.
enum Entry { kParallel, kParallelSections, kSectionsNext, kSectionsEnd, kNumThreads, kThreadNum, kEntries };
void *s_runtime[kEntries] = {};

template <typename Function>
Function runtime(Entry entry) {
    return reinterpret_cast<Function>(s_runtime[entry]);
}

// Depth of OnThisThread on this thread.
thread_local int t_serial = 0;
// Regions run by a plain call that are under way on this thread.
thread_local int t_regions = 0;
// The sections of the innermost such region: the next to hand out (from 1)
// and how many there are.
struct Sections {
    unsigned next = 0;
    unsigned count = 0;
};
thread_local Sections t_sections;

void parallel(RegionBody body, void *data, unsigned threads, unsigned flags) {
    if (!t_serial)
        return runtime<void (*)(RegionBody, void *, unsigned, unsigned)>(kParallel)(body, data, threads, flags);
    ++t_regions;
    body(data);
    --t_regions;
}

// The region's body asks for section numbers until it gets 0; one thread
// gets all of them, in order, as in a team of one.
void parallelSections(RegionBody body, void *data, unsigned threads, unsigned count, unsigned flags) {
    if (!t_serial) {
        return runtime<void (*)(RegionBody, void *, unsigned, unsigned, unsigned)>(kParallelSections)(
            body, data, threads, count, flags);
    }
    const Sections outer = t_sections;
    t_sections = {1, count};
    ++t_regions;
    body(data);
    --t_regions;
    t_sections = outer;
}

unsigned sectionsNext() {
    if (!t_regions) return runtime<unsigned (*)()>(kSectionsNext)();
    return t_sections.next <= t_sections.count ? t_sections.next++ : 0;
}

void sectionsEndNowait() {
    if (!t_regions) runtime<void (*)()>(kSectionsEnd)();
}

int numThreads() {
    return t_regions ? 1 : runtime<int (*)()>(kNumThreads)();
}

int threadNum() {
    return t_regions ? 0 : runtime<int (*)()>(kThreadNum)();
}

constexpr const char *kLibrary = "libtesseract.so";

struct Binding {
    const char *symbol;
    void *standIn;
};
const Binding kBindings[kEntries] = {
    {"GOMP_parallel", reinterpret_cast<void *>(&parallel)},
    {"GOMP_parallel_sections", reinterpret_cast<void *>(&parallelSections)},
    {"GOMP_sections_next", reinterpret_cast<void *>(&sectionsNext)},
    {"GOMP_sections_end_nowait", reinterpret_cast<void *>(&sectionsEndNowait)},
    {"omp_get_num_threads", reinterpret_cast<void *>(&numThreads)},
    {"omp_get_thread_num", reinterpret_cast<void *>(&threadNum)},
};

// True when `name` is an OpenMP runtime entry point without a stand-in: a
// region run by a plain call has no team, and such a call inside it (a
// barrier, a loop schedule) would reach the runtime without one.
bool unknownRuntimeEntry(const std::string &name) {
    if (name.rfind("GOMP_", 0) != 0 && name.rfind("omp_", 0) != 0) return false;
    for (const Binding &binding : kBindings) {
        if (name == binding.symbol) return false;
    }
    return true;
}

// Every import or none: a region started by a stand-in must find stand-ins
// for the calls made inside it. An entry point Tesseract does not import
// needs none; one it imports that has no stand-in leaves the runtime in
// charge of every region.
bool installOnce() {
    for (const std::string &name : ImportSlots::importedNames(kLibrary)) {
        if (unknownRuntimeEntry(name)) return false;
    }
    std::vector<ImportSlots::Slot> found[kEntries];
    for (int entry = 0; entry < kEntries; ++entry) {
        found[entry] = ImportSlots::find(kLibrary, kBindings[entry].symbol);
        if (found[entry].empty()) continue;
        void *function = *found[entry].front().address;
        for (const ImportSlots::Slot &slot : found[entry]) {
            if (!function || !slot.bound || *slot.address != function) return false;
        }
        // Kept before any slot changes: the stand-ins hand on to it.
        s_runtime[entry] = function;
    }
    if (!s_runtime[kParallel] && !s_runtime[kParallelSections]) return false;
    std::vector<std::pair<ImportSlots::Slot, void *>> written;
    for (int entry = 0; entry < kEntries; ++entry) {
        for (const ImportSlots::Slot &slot : found[entry]) {
            if (!ImportSlots::write(slot, kBindings[entry].standIn)) {
                for (const auto &[done, original] : written) ImportSlots::write(done, original);
                return false;
            }
            written.emplace_back(slot, s_runtime[entry]);
        }
    }
    return true;
}

}  // namespace

bool SerialOpenMp::install() {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = installOnce(); });
    return installed;
}

SerialOpenMp::OnThisThread::OnThisThread(bool enabled) : m_enabled(enabled) {
    if (m_enabled) ++t_serial;
}

SerialOpenMp::OnThisThread::~OnThisThread() {
    if (m_enabled) --t_serial;
}
