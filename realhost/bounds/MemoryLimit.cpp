#include "realhost/bounds/MemoryLimit.h"

#include <cstdlib>
#include <cstring>

namespace realhost {
namespace {

// Each block MuPDF gets starts after a header that holds its size, kept at
// the alignment malloc gives.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t& SizeOf(void* header) { return *static_cast<std::size_t*>(header); }

// What a block of `bytes` takes from the heap: the header, and malloc's own
// word, in its 16-byte steps. MuPDF makes many small blocks; their overhead
// is memory too.
std::size_t Charge(std::size_t bytes) { return (bytes + kHeader + sizeof(std::size_t) + 15) & ~std::size_t{15}; }

// Larger than any block the heap could give.
constexpr std::size_t kLargestBlock = SIZE_MAX / 2;

void* HeaderOf(void* block) { return static_cast<unsigned char*>(block) - kHeader; }

void* BlockOf(void* header) { return static_cast<unsigned char*>(header) + kHeader; }

}  // namespace

bool MemoryLimit::Take(std::size_t bytes)
{
    const std::size_t before = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (before + bytes <= limit() && before + bytes >= before) {
        std::size_t peak = peak_.load(std::memory_order_relaxed);
        while (before + bytes > peak && !peak_.compare_exchange_weak(peak, before + bytes, std::memory_order_relaxed)) {
        }
        return true;
    }
    used_.fetch_sub(bytes, std::memory_order_relaxed);
    refused_.store(true, std::memory_order_relaxed);
    return false;
}

std::string MemoryLimit::Describe() const { return std::to_string(limit() >> 20) + " MB"; }

void* MemoryLimit::Allocate(void* limit, std::size_t bytes)
{
    auto* self = static_cast<MemoryLimit*>(limit);
    if (bytes > kLargestBlock || !self->Take(Charge(bytes)))
        return nullptr;
    void* header = std::malloc(bytes + kHeader);
    if (header == nullptr) {
        self->Give(Charge(bytes));
        return nullptr;
    }
    SizeOf(header) = bytes;
    return BlockOf(header);
}

void* MemoryLimit::Reallocate(void* limit, void* block, std::size_t bytes)
{
    if (block == nullptr)
        return Allocate(limit, bytes);
    auto* self = static_cast<MemoryLimit*>(limit);
    void* header = HeaderOf(block);
    const std::size_t before = Charge(SizeOf(header));
    if (bytes > kLargestBlock)
        return nullptr;
    const std::size_t after = Charge(bytes);
    if (after > before && !self->Take(after - before))
        return nullptr;
    void* moved = std::realloc(header, bytes + kHeader);
    if (moved == nullptr) {
        if (after > before)
            self->Give(after - before);
        return nullptr;
    }
    if (after < before)
        self->Give(before - after);
    SizeOf(moved) = bytes;
    return BlockOf(moved);
}

void MemoryLimit::Free(void* limit, void* block)
{
    if (block == nullptr)
        return;
    void* header = HeaderOf(block);
    static_cast<MemoryLimit*>(limit)->Give(Charge(SizeOf(header)));
    std::free(header);
}

}  // namespace realhost
