// Host allocation seam: calloc for host-side objects, paired with utFree, with a
// hook that tests use to make allocations fail.
#pragma once

#include "foundation/core/except/Exception.hpp"

#include <cstddef>
#include <new>
#include <utility>

extern "C" void utFree(void* p);

namespace foundation {

/// calloc of the host allocator. Answers null when it fails (or a test made it fail).
void* hostCalloc(std::size_t count, std::size_t size) noexcept;

/// Test seam: the next `n` calls succeed, every call after those answers null.
/// A negative `n` (the default) makes every call succeed.
void setCallocFailAfter(long n) noexcept;

/// Number of blocks handed out by hostCalloc and not yet given to utFree.
long liveHostBlocks() noexcept;

/// Test seam: a gate asked before every hostCalloc (after the budget above);
/// when it answers false, that call answers null. Null (the default) asks nothing.
using CallocGate = bool (*)() noexcept;
void setCallocGate(CallocGate gate) noexcept;

/// Allocates one zero-filled host block and constructs T in it. A null block
/// throws the foundation allocation failure; a throwing constructor gives the block
/// back with utFree before the exception passes on.
template <class T, class... Args>
T* hostNew(Args&&... args) {
    void* block = hostCalloc(1, sizeof(T));
    if (!block) throw core::except::bad_alloc();
    try {
        return ::new (block) T(std::forward<Args>(args)...);
    } catch (...) {
        utFree(block);
        throw;
    }
}

/// Destroys an object made by hostNew and gives its block back.
template <class T>
void hostDelete(T* p) noexcept {
    if (!p) return;
    p->~T();
    utFree(p);
}

}  // namespace foundation
