#pragma once

// Counts every heap allocation of the program, so a benchmark can show that a hot path allocates nothing.
// It replaces the global operator new: include it from exactly one source of a benchmark program.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace tarnveil::bench {

inline std::atomic<std::int64_t> allocationCounter{0};

// Allocations made since the program started.
inline std::int64_t allocationCount() { return allocationCounter.load(std::memory_order_relaxed); }

} // namespace tarnveil::bench

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    tarnveil::bench::allocationCounter.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
