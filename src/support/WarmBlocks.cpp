#include "support/WarmBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Each block starts with its capacity, padded so the usable part stays
// aligned for any type.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                : sizeof(std::size_t);

void *start(void *block) {
    return static_cast<char *>(block) - kHeader;
}

}  // namespace

WarmBlocks &WarmBlocks::shared() {
    // Never destroyed: blocks may be given back by threads that outlive
    // static destruction.
    static auto *blocks = new WarmBlocks;
    return *blocks;
}

std::size_t WarmBlocks::capacity(const void *block) {
    std::size_t size;
    std::memcpy(&size, static_cast<const char *>(block) - kHeader, sizeof size);
    return size;
}

void *WarmBlocks::take(std::size_t bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_lastUse = Clock::now();
        // The smallest kept block that fits.
        auto best = m_kept.end();
        for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
            const std::size_t size = capacity(*it);
            if (size >= bytes && size / 2 <= bytes && (best == m_kept.end() || size < capacity(*best))) best = it;
        }
        if (best != m_kept.end()) {
            void *block = *best;
            m_keptBytes -= capacity(block);
            *best = m_kept.back();
            m_kept.pop_back();
            return block;
        }
    }
    void *raw = std::malloc(bytes + kHeader);
    if (!raw) return nullptr;
    std::memcpy(raw, &bytes, sizeof bytes);
    return static_cast<char *>(raw) + kHeader;
}

void WarmBlocks::give(void *block) {
    if (!block) return;
    const std::size_t size = capacity(block);
    {
        std::lock_guard lock(m_mutex);
        m_lastUse = Clock::now();
        if (m_keptBytes + size <= kKeptBytes) {
            m_kept.push_back(block);
            m_keptBytes += size;
            return;
        }
    }
    std::free(start(block));
}

bool WarmBlocks::releaseIfQuiet(std::chrono::milliseconds quiet, Clock::time_point now) {
    std::vector<void *> freed;
    {
        std::lock_guard lock(m_mutex);
        if (m_kept.empty() || now - m_lastUse < quiet) return false;
        freed.swap(m_kept);
        m_keptBytes = 0;
    }
    for (void *block : freed) std::free(start(block));
    return true;
}

void WarmBlocks::releaseAll() {
    releaseIfQuiet(std::chrono::milliseconds(0), Clock::time_point::max());
}

std::size_t WarmBlocks::keptBytes() const {
    std::lock_guard lock(m_mutex);
    return m_keptBytes;
}
