#include "rz/SaturatedBloomFilter.hpp"

#include <algorithm>
#include <bit>

namespace rz::zero {

SaturatedBloomFilter::SaturatedBloomFilter(std::size_t capacity)
    : m_counters(std::bit_ceil(std::max<std::size_t>(64, capacity * 8))), m_mask(m_counters.size() - 1),
      m_capacity(capacity) {}

void SaturatedBloomFilter::clear() noexcept { std::fill(m_counters.begin(), m_counters.end(), 0); }

std::size_t SaturatedBloomFilter::saturatedCounters() const noexcept {
    return static_cast<std::size_t>(std::count(m_counters.begin(), m_counters.end(), kSaturated));
}

}  // namespace rz::zero
