/*
 * Counts calls to the replaced global new, which allocates with malloc.
 */
#include "allocation_count.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t g_allocations = 0;  // the benchmarks run on one thread
}  // namespace

std::size_t AllocationsSoFar() { return g_allocations; }

void* operator new(std::size_t size) {
    ++g_allocations;
    // malloc(0) may return null, which here would throw, so zero becomes one.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
