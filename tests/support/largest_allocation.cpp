#include "support/largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};
// Bytes held now and at most, by blocks of operator new, since watching began.
std::atomic<long long> held{0};
std::atomic<long long> most_held{0};

std::size_t BlockSize([[maybe_unused]] void* block) {
#if defined(__GLIBC__)
    return malloc_usable_size(block);
#else
    return 0;
#endif
}

void Freed(void* block) {
    if (block != nullptr && watching.load(std::memory_order_relaxed)) {
        held.fetch_sub(static_cast<long long>(BlockSize(block)), std::memory_order_relaxed);
    }
    std::free(block);
}

}  // namespace

// Plain malloc and free underneath, so the sanitizers still see every block.
void* operator new(std::size_t size) {
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        if (watching.load(std::memory_order_relaxed)) {
            const long long now = held.fetch_add(static_cast<long long>(BlockSize(block)),
                                                 std::memory_order_relaxed) +
                                  static_cast<long long>(BlockSize(block));
            long long seen = most_held.load(std::memory_order_relaxed);
            while (now > seen && !most_held.compare_exchange_weak(seen, now)) {
            }
        }
        return block;
    }
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// Every form that frees what the forms above handed out: a sanitizer reports a block that
// its own operator new made and free() releases, or the other way round.
void operator delete(void* block) noexcept { Freed(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { Freed(block); }
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { Freed(block); }
void operator delete[](void* block) noexcept { Freed(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { Freed(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { Freed(block); }

namespace infobot::test_support {

LargestAllocation::LargestAllocation() {
    largest = 0;
    held = 0;
    most_held = 0;
    watching = true;
}

LargestAllocation::~LargestAllocation() { watching = false; }

std::size_t LargestAllocation::bytes() const { return largest; }

std::size_t LargestAllocation::peak_bytes() const {
    return static_cast<std::size_t>(most_held.load());
}

bool LargestAllocation::CountsPeak() {
#if defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

}  // namespace infobot::test_support
