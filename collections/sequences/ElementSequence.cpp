/*
 * Keeps the process-wide entry count past which a unique sequence builds its filter, and
 * instantiates the command sequence.
 */
#include "collections/sequences/CommandSequence.hpp"
#include "collections/sequences/ElementSequenceImpl.hpp"

#include <atomic>

namespace rz::zero::sequences {

namespace {
std::atomic<std::size_t> g_bloomFilterThreshold{kDefaultBloomFilterThreshold};
}

std::size_t bloomFilterThreshold() noexcept { return g_bloomFilterThreshold.load(std::memory_order_relaxed); }

void setBloomFilterThreshold(std::size_t entries) noexcept {
    // Relaxed order is enough: no other data is published through this number.
    g_bloomFilterThreshold.store(entries, std::memory_order_relaxed);
}

}  // namespace rz::zero::sequences

RZ_ZERO_ELEMENT_SEQUENCE_INSTANTIATE(diagram::editor::command::Command)
