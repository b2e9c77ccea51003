#pragma once

#include <string>
#include <vector>

// The slots through which a loaded shared library calls the functions it
// imports: the entries of its global offset table that the dynamic linker
// filled in with each function's address (jump-slot and global-data
// relocations). Reading a slot tells which function the library calls;
// writing one makes the library call another. Supported on x86-64 and
// AArch64; elsewhere nothing is found.
namespace ImportSlots {

struct Slot {
    void **address = nullptr;
    // The slot lies on a page of the library's relocated data that the
    // dynamic linker made read-only (RELRO): write() makes the page
    // writable for the write.
    bool readOnly = false;
    // The slot holds the function itself: a data relocation, or a jump slot
    // of a library bound at load. A jump slot bound lazily may still hold
    // the dynamic linker's resolver, which would overwrite the slot.
    bool bound = false;
};

// The slots for `symbol` (its name without a version) in the first loaded
// object whose file name contains `library`; empty when no such object is
// loaded or it does not import the symbol.
std::vector<Slot> find(const char *library, const char *symbol);

// The names of every function and datum the first loaded object whose file
// name contains `library` imports through its slots; empty when none is
// loaded.
std::vector<std::string> importedNames(const char *library);

// Stores `function` in `slot`; false when its page could not be made
// writable. A read-only slot's page is read-only again afterwards.
bool write(const Slot &slot, void *function);

}  // namespace ImportSlots
