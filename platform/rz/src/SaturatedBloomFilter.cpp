/*
 * Sizes and clears a Bloom filter's blocks.
 */
#include "rz/SaturatedBloomFilter.hpp"

#include <algorithm>

namespace rz::zero {

// Reserves 16 counters per expected element, rounded up to whole blocks; capacity 0 still gets one
// block.
SaturatedBloomFilter::SaturatedBloomFilter(std::size_t capacity)
    : m_blocks(std::clamp<std::size_t>((capacity * 16 + Block::kCounters - 1) / Block::kCounters, 1,
                                       std::size_t{1} << 32)),
      m_blockCount(m_blocks.size()),
      m_capacity(capacity) {}

void SaturatedBloomFilter::clear() noexcept {
    for (Block& b : m_blocks) std::fill(std::begin(b.words), std::end(b.words), 0);
    m_saturated = m_saturatedWhenFilled = 0;
}

}  // namespace rz::zero
