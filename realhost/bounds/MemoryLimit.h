// The memory one MuPDF context, and the buffers of the pages it draws, may
// hold. The context allocates through allocator(), which counts every byte
// and refuses what would take the count past the limit: MuPDF then empties
// its store of decoded objects and tries again, and fails with its memory
// error when that is not enough. Our own large buffers are taken from the
// same count with Take() and given back with Give().
//
// One limit serves one context (and the contexts cloned from it, which may
// allocate from other threads) and must outlive it.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

extern "C" {
#include <mupdf/fitz/context.h>
}

namespace realhost {

class MemoryLimit {
public:
    explicit MemoryLimit(std::size_t bytes) : limit_(bytes) { }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

    // For fz_new_context: allocations counted against this limit.
    const fz_alloc_context* allocator() const { return &allocator_; }

    std::size_t limit() const { return limit_.load(std::memory_order_relaxed); }
    void SetLimit(std::size_t bytes) { limit_.store(bytes, std::memory_order_relaxed); }
    std::size_t used() const { return used_.load(std::memory_order_relaxed); }
    std::size_t available() const
    {
        const std::size_t held = used();
        return held < limit() ? limit() - held : 0;
    }

    // The most the count reached since the last ForgetPeak(): what a page
    // took at its largest.
    std::size_t peak() const { return peak_.load(std::memory_order_relaxed); }
    void ForgetPeak() { peak_.store(used(), std::memory_order_relaxed); }

    // Counts `bytes` of our own; false, counting nothing, when they would
    // take the count past the limit.
    bool Take(std::size_t bytes);
    void Give(std::size_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

    // Whether anything was refused since the last ForgetRefusals(): what
    // tells a page that failed for want of memory from one that failed.
    bool Refused() const { return refused_.load(std::memory_order_relaxed); }
    void ForgetRefusals() { refused_.store(false, std::memory_order_relaxed); }

    // "512 MB": the limit as the host's setting gives it.
    std::string Describe() const;

private:
    static void* Allocate(void* limit, std::size_t bytes);
    static void* Reallocate(void* limit, void* block, std::size_t bytes);
    static void Free(void* limit, void* block);

    std::atomic<std::size_t> limit_;
    std::atomic<std::size_t> used_{0};
    std::atomic<std::size_t> peak_{0};
    std::atomic<bool> refused_{false};
    const fz_alloc_context allocator_{this, &Allocate, &Reallocate, &Free};
};

// Bytes of our own counted against a limit for as long as it lives, when
// the limit had room for them.
class MemoryHeld {
public:
    MemoryHeld(MemoryLimit& limit, std::size_t bytes) : limit_(limit), bytes_(bytes), held_(limit.Take(bytes)) { }
    ~MemoryHeld()
    {
        if (held_)
            limit_.Give(bytes_);
    }
    MemoryHeld(const MemoryHeld&) = delete;
    MemoryHeld& operator=(const MemoryHeld&) = delete;

    bool held() const { return held_; }

private:
    MemoryLimit& limit_;
    std::size_t bytes_;
    bool held_;
};

}  // namespace realhost
