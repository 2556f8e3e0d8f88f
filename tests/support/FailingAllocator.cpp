// Replaces the global allocation functions of the program that links it: the
// library never carries this, only the test programs that sweep failures.
#include "support/FailingAllocator.hpp"

#include "foundation/Alloc.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vdtest::alloc {

namespace {

std::atomic<long> g_count{0};
std::atomic<long> g_failAt{0};
std::atomic<bool> g_injected{false};
std::atomic<long> g_live{0};
std::atomic<long> g_liveBytes{0};

/// Counts one allocation; true when it is the one to fail.
bool shouldFail() noexcept {
    // fetch_add answers the old value, so the + 1 numbers the first allocation 1. After failAt(3),
    // numbers 1 and 2 pass, 3 fails, and 4 passes again because the test is for equality.
    const long n = g_count.fetch_add(1, std::memory_order_relaxed) + 1;
    const long k = g_failAt.load(std::memory_order_relaxed);
    if (k == 0 || n != k) return false;
    g_injected.store(true, std::memory_order_relaxed);
    return true;
}

// The gate answers true to let a host calloc go ahead, the reverse of shouldFail, and draws its
// number from the same sequence as operator new.
bool callocGate() noexcept { return !shouldFail(); }

void* allocate(std::size_t size, std::size_t alignment) noexcept {
    if (shouldFail()) return nullptr;
    if (size == 0) size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else {
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded);
    }
    if (p) {
        g_live.fetch_add(1, std::memory_order_relaxed);
        g_liveBytes.fetch_add(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    g_liveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

// These are separate stores, not one atomic step, so arm the failure while no other thread
// allocates. The gate stays installed after disarm, which keeps host callocs counted.
void failAt(long k) noexcept {
    foundation::setCallocGate(&callocGate);
    g_injected.store(false, std::memory_order_relaxed);
    g_count.store(0, std::memory_order_relaxed);
    g_failAt.store(k, std::memory_order_relaxed);
}

void disarm() noexcept { g_failAt.store(0, std::memory_order_relaxed); }
long counted() noexcept { return g_count.load(std::memory_order_relaxed); }
bool injected() noexcept { return g_injected.load(std::memory_order_relaxed); }
long liveBlocks() noexcept { return g_live.load(std::memory_order_relaxed) + foundation::liveHostBlocks(); }
long liveBytes() noexcept { return g_liveBytes.load(std::memory_order_relaxed); }

}  // namespace vdtest::alloc

namespace {
void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* p = vdtest::alloc::allocate(size, alignment)) return p;
    throw std::bad_alloc();
}
constexpr std::size_t kPlain = alignof(std::max_align_t);
}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocateOrThrow(size, static_cast<std::size_t>(a));
}
// The nothrow forms hand the null on to the caller; the throwing ones turn it into std::bad_alloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return vdtest::alloc::allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return vdtest::alloc::allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return vdtest::alloc::allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return vdtest::alloc::allocate(size, static_cast<std::size_t>(a));
}

// Size and alignment are ignored in all these forms, since std::free needs neither.
void operator delete(void* p) noexcept { vdtest::alloc::release(p); }
void operator delete[](void* p) noexcept { vdtest::alloc::release(p); }
void operator delete(void* p, std::size_t) noexcept { vdtest::alloc::release(p); }
void operator delete[](void* p, std::size_t) noexcept { vdtest::alloc::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { vdtest::alloc::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { vdtest::alloc::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { vdtest::alloc::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { vdtest::alloc::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { vdtest::alloc::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { vdtest::alloc::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { vdtest::alloc::release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    vdtest::alloc::release(p);
}
