#include "platform/ocr/ImportSlots.h"

#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

#if defined(__x86_64__)
constexpr unsigned kJumpSlot = R_X86_64_JUMP_SLOT;
constexpr unsigned kGlobalData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr unsigned kJumpSlot = R_AARCH64_JUMP_SLOT;
constexpr unsigned kGlobalData = R_AARCH64_GLOB_DAT;
#endif

// Collects the slots of `symbol`, or, where it is null, the names of every
// imported symbol.
struct Search {
    const char *library;
    const char *symbol;
    std::vector<ImportSlots::Slot> slots;
    std::vector<std::string> names = {};
};

#if defined(__x86_64__) || defined(__aarch64__)
// An address from the dynamic section: the dynamic linker relocates these
// in place on most systems, but not where the section is read-only.
uintptr_t loadedAddress(ElfW(Addr) base, ElfW(Addr) value) {
    return value < base ? base + value : value;
}

void collect(const dl_phdr_info &info, Search &search) {
    const ElfW(Dyn) *dynamic = nullptr;
    uintptr_t relroFrom = 0, relroTo = 0;
    const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = info.dlpi_phdr[i];
        if (header.p_type == PT_DYNAMIC) dynamic = reinterpret_cast<const ElfW(Dyn) *>(info.dlpi_addr + header.p_vaddr);
        if (header.p_type == PT_GNU_RELRO) {
            // The dynamic linker protects the whole pages of the range only.
            relroFrom = (info.dlpi_addr + header.p_vaddr) & ~(pageSize - 1);
            relroTo = (info.dlpi_addr + header.p_vaddr + header.p_memsz) & ~(pageSize - 1);
        }
    }
    if (!dynamic) return;
    const char *names = nullptr;
    const ElfW(Sym) *symbols = nullptr;
    const ElfW(Rela) *jumps = nullptr, *others = nullptr;
    size_t jumpBytes = 0, otherBytes = 0;
    bool jumpsAreRela = true, boundAtLoad = false;
    for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_BIND_NOW || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW)) ||
            (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW))) {
            boundAtLoad = true;
        }
        const uintptr_t at = loadedAddress(info.dlpi_addr, entry->d_un.d_ptr);
        switch (entry->d_tag) {
            case DT_STRTAB:
                names = reinterpret_cast<const char *>(at);
                break;
            case DT_SYMTAB:
                symbols = reinterpret_cast<const ElfW(Sym) *>(at);
                break;
            case DT_JMPREL:
                jumps = reinterpret_cast<const ElfW(Rela) *>(at);
                break;
            case DT_PLTRELSZ:
                jumpBytes = entry->d_un.d_val;
                break;
            case DT_PLTREL:
                jumpsAreRela = entry->d_un.d_val == DT_RELA;
                break;
            case DT_RELA:
                others = reinterpret_cast<const ElfW(Rela) *>(at);
                break;
            case DT_RELASZ:
                otherBytes = entry->d_un.d_val;
                break;
            default:
                break;
        }
    }
    if (!names || !symbols || !jumpsAreRela) return;
    const auto scan = [&](const ElfW(Rela) * relocations, size_t bytes) {
        if (!relocations) return;
        for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela) &relocation = relocations[i];
            const unsigned type = ELF64_R_TYPE(relocation.r_info);
            if (type != kJumpSlot && type != kGlobalData) continue;
            const ElfW(Sym) &symbol = symbols[ELF64_R_SYM(relocation.r_info)];
            if (!search.symbol) {
                search.names.emplace_back(names + symbol.st_name);
                continue;
            }
            if (std::strcmp(names + symbol.st_name, search.symbol) != 0) continue;
            const uintptr_t slot = info.dlpi_addr + relocation.r_offset;
            search.slots.push_back({reinterpret_cast<void **>(slot), slot >= relroFrom && slot < relroTo,
                                    type == kGlobalData || boundAtLoad});
        }
    };
    scan(jumps, jumpBytes);
    scan(others, otherBytes);
}
#endif

}  // namespace

namespace {

Search searched(const char *library, const char *symbol) {
    Search search{library, symbol, {}};
#if defined(__x86_64__) || defined(__aarch64__)
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto &search = *static_cast<Search *>(data);
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, search.library)) return 0;
            collect(*info, search);
            return 1;
        },
        &search);
#endif
    return search;
}

}  // namespace

std::vector<ImportSlots::Slot> ImportSlots::find(const char *library, const char *symbol) {
    return searched(library, symbol).slots;
}

std::vector<std::string> ImportSlots::importedNames(const char *library) {
    return searched(library, nullptr).names;
}

bool ImportSlots::write(const Slot &slot, void *function) {
    if (!slot.readOnly) {
        __atomic_store_n(slot.address, function, __ATOMIC_RELEASE);
        return true;
    }
    const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    void *page = reinterpret_cast<void *>(reinterpret_cast<uintptr_t>(slot.address) & ~(pageSize - 1));
    if (mprotect(page, pageSize, PROT_READ | PROT_WRITE) != 0) return false;
    __atomic_store_n(slot.address, function, __ATOMIC_RELEASE);
    mprotect(page, pageSize, PROT_READ);
    return true;
}
