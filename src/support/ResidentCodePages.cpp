#include "support/ResidentCodePages.h"

#include <QFile>

#include <algorithm>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace ResidentCodePages {

namespace {

struct Search {
    std::uintptr_t address = 0;
    std::vector<Segment> segments;
};

std::vector<Segment> loadSegments(const dl_phdr_info &info) {
    std::vector<Segment> segments;
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info.dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        segments.push_back({info.dlpi_addr + header.p_vaddr, header.p_memsz, (header.p_flags & PF_W) != 0});
    }
    return segments;
}

int findObject(dl_phdr_info *info, size_t, void *data) {
    auto *search = static_cast<Search *>(data);
    std::vector<Segment> segments = loadSegments(*info);
    for (const Segment &segment : segments) {
        if (search->address >= segment.address && search->address - segment.address < segment.size) {
            search->segments = std::move(segments);
            return 1;
        }
    }
    return 0;
}

int mainProgram(dl_phdr_info *info, size_t, void *data) {
    // The program itself comes first, named "".
    *static_cast<std::vector<Segment> *>(data) = loadSegments(*info);
    return 1;
}

bool debuggerAttached() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return true;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("TracerPid:")) return line.mid(10).trimmed() != "0";
    }
    return true;
}

}  // namespace

std::vector<Range> readOnlyRanges(const std::vector<Segment> &segments, std::size_t pageSize) {
    const auto down = [pageSize](std::uintptr_t a) { return a / pageSize * pageSize; };
    const auto up = [pageSize](std::uintptr_t a) { return (a + pageSize - 1) / pageSize * pageSize; };
    std::vector<Range> ranges;
    for (const Segment &segment : segments) {
        if (segment.writable || segment.size == 0) continue;
        std::uintptr_t start = down(segment.address);
        std::uintptr_t end = up(segment.address + segment.size);
        // A page a writable segment shares is left alone: it may hold
        // relocated or written data.
        for (const Segment &other : segments) {
            if (!other.writable || other.size == 0) continue;
            const std::uintptr_t from = down(other.address), to = up(other.address + other.size);
            if (from >= end || to <= start) continue;
            if (from <= start) {
                start = std::min(end, to);
            } else {
                end = from;
            }
        }
        if (end <= start) continue;
        if (!ranges.empty() && ranges.back().start + ranges.back().length == start) {
            ranges.back().length += end - start;
        } else {
            ranges.push_back({start, end - start});
        }
    }
    return ranges;
}

std::size_t dropPages(const std::vector<Range> &ranges) {
    std::size_t bytes = 0;
    for (const Range &range : ranges) {
        if (madvise(reinterpret_cast<void *>(range.start), range.length, MADV_DONTNEED) == 0) bytes += range.length;
    }
    return bytes;
}

std::vector<Segment> segmentsOf(const void *address) {
    Search search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    dl_iterate_phdr(&findObject, &search);
    return search.segments;
}

std::size_t release() {
    if (debuggerAttached()) return 0;
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::vector<Segment> own = segmentsOf(reinterpret_cast<const void *>(&release));
    std::vector<Segment> program;
    dl_iterate_phdr(&mainProgram, &program);
    std::size_t bytes = dropPages(readOnlyRanges(own, pageSize));
    if (program.empty() || own.empty() || program.front().address != own.front().address)
        bytes += dropPages(readOnlyRanges(program, pageSize));
    return bytes;
}

}  // namespace ResidentCodePages
