#include "support/LargeBlockAllocation.h"

#include <malloc.h>

#include <mutex>

namespace LargeBlockAllocation {

bool keepLargeBlocksMapped() {
    static std::once_flag once;
    static bool taken = false;
    std::call_once(once, [] { taken = mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes) == 1; });
    return taken;
}

}  // namespace LargeBlockAllocation
