#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// Large scratch blocks (an encoder's output and row buffers, zlib's
// windows) kept for reuse between captures. Freed large blocks go straight
// back to the system (see LargeBlockAllocation), so without this every snip
// of a burst would fault its buffers in afresh, page by page. A block given
// back is kept, up to a byte cap, until nothing asked for one for a quiet
// spell (releaseIfQuiet()), after which the memory goes back after all.
// Blocks come uninitialised. Safe to use from any thread.
class WarmBlocks {
public:
    using Clock = std::chrono::steady_clock;
    // Blocks kept at most, in bytes of capacity (a 4K capture's stripes and
    // their deflate states fit).
    static constexpr std::size_t kKeptBytes = 96u * 1024 * 1024;
    static constexpr std::chrono::seconds kQuiet{60};

    static WarmBlocks &shared();

    // A block of at least `bytes`, uninitialised: a kept one where one fits
    // (not more than twice as large), else a new one. Null when memory is out.
    void *take(std::size_t bytes);
    // Gives back a block from take() (null is ignored). Kept for reuse, or
    // freed when the cap is reached.
    void give(void *block);
    // The block's usable size.
    static std::size_t capacity(const void *block);

    // Frees every kept block when none was taken or given for `quiet`;
    // true when it freed something.
    bool releaseIfQuiet(std::chrono::milliseconds quiet = kQuiet, Clock::time_point now = Clock::now());
    // Frees every kept block now.
    void releaseAll();
    std::size_t keptBytes() const;

private:
    mutable std::mutex m_mutex;
    std::vector<void *> m_kept;
    std::size_t m_keptBytes = 0;
    Clock::time_point m_lastUse = Clock::now();
};

// A take()n block that gives itself back.
class WarmBlock {
public:
    WarmBlock() = default;
    explicit WarmBlock(std::size_t bytes) : m_data(WarmBlocks::shared().take(bytes)) {}
    ~WarmBlock() { WarmBlocks::shared().give(m_data); }
    WarmBlock(WarmBlock &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
    WarmBlock &operator=(WarmBlock &&other) noexcept {
        std::swap(m_data, other.m_data);
        return *this;
    }
    WarmBlock(const WarmBlock &) = delete;
    WarmBlock &operator=(const WarmBlock &) = delete;

    unsigned char *data() const { return static_cast<unsigned char *>(m_data); }
    std::size_t capacity() const { return m_data ? WarmBlocks::capacity(m_data) : 0; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void *m_data = nullptr;
};
