// An allocation-failure seam for tests: a program that links FailingAllocator.cpp
// counts every allocation of the global operator new and new[] (all their forms)
// and of the foundation's host calloc, in one sequence, and can make the k-th of
// them fail. It also counts the blocks still live and their bytes, for leak
// checks and memory figures.
#pragma once

namespace vdtest::alloc {

/// From now on, counts allocations from 1 and fails the k-th (operator new
/// throws std::bad_alloc, its nothrow forms and the host calloc answer null);
/// later allocations succeed. k = 0 counts without failing.
void failAt(long k) noexcept;
/// Stops failing (counting goes on).
void disarm() noexcept;
/// Allocations counted since the last failAt.
long counted() noexcept;
/// Whether the allocation chosen by the last failAt was made to fail.
bool injected() noexcept;
/// Blocks of operator new not yet deleted, and host blocks not yet freed.
long liveBlocks() noexcept;
/// Usable bytes of the blocks of operator new not yet deleted.
long liveBytes() noexcept;

}  // namespace vdtest::alloc
