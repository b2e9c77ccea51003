#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Gives back the pages of the application's own code and read-only data that
// the process keeps mapped without running them.
//
// Start-up runs code from all over the application's library once (static
// initialisers, the construction of every subsystem, the tray icon's first
// drawing), and the kernel maps each page it touches together with its
// neighbours. They all stay mapped afterwards: at idle most of the library's
// code and relocation tables counted in the app's resident memory although it
// runs almost none of it. The pages of read-only segments are clean copies of
// the file, so taking them out of the process's page tables loses nothing: the
// file's pages stay in the system's cache, and code that runs again is mapped
// again from there (a minor fault, no disk read). Writable segments (the
// relocated vtables and GOT, data, bss) are never touched.
namespace ResidentCodePages {

// One loaded segment, at its address in memory.
struct Segment {
    std::uintptr_t address = 0;
    std::size_t size = 0;
    bool writable = false;
};

// A page-aligned span to give back.
struct Range {
    std::uintptr_t start = 0;
    std::size_t length = 0;
    bool operator==(const Range &) const = default;
};

// The whole pages of the read-only segments, none of them shared with a
// writable segment, one span per run of adjacent pages.
std::vector<Range> readOnlyRanges(const std::vector<Segment> &segments, std::size_t pageSize);

// Takes the pages of `ranges` out of the process's page tables; they must be
// read-only, unwritten mappings of a file. Returns the bytes taken out.
std::size_t dropPages(const std::vector<Range> &ranges);

// The loaded segments of the program's object that holds `address`; empty
// when it is not in a loaded object.
std::vector<Segment> segmentsOf(const void *address);

// Gives back the read-only pages of the object holding this code (the
// application's library, or the program it is linked into) and of the main
// program. Not while a debugger is attached: its breakpoints live in private
// copies of these pages. Returns the bytes given back.
std::size_t release();

}  // namespace ResidentCodePages
