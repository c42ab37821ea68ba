/*
 * Routes global new and delete through malloc and free, adding and subtracting each block's usable
 * size so the live count matches what the allocator hands out. The peak rises with the live count,
 * and a reset moves both the baseline and the peak to the live count.
 */
#include "bench/alloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<std::size_t> g_base{0};

void* Allocate(std::size_t size) {
    // malloc(0) may return null, which would read as a failure here.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const std::size_t live = g_live += malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once the peak is at least this total.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

namespace kw::bench {

void ResetPeakBytes() {
    g_base = g_live.load();
    g_peak = g_base.load();
}

std::size_t PeakBytesSinceReset() { return g_peak - g_base; }

}  // namespace kw::bench
