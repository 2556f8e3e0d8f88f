// Membership pre-filter of reference collections, keyed by element UUID. It may
// answer "maybe" for a UUID it never received, but never "absent" for one it
// holds: its counters saturate, and a saturated counter is never decremented.
#pragma once

#include "rz/Hashers.hpp"

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rz::zero {

class SaturatedBloomFilter {
public:
    /// Counters per UUID, and the number that saturates a counter.
    static constexpr unsigned kHashes = 8;
    static constexpr unsigned kSaturated = 3;

    /// A filter sized for about `capacity` entries: sixteen two-bit counters per
    /// entry, in blocks of one cache line (at most 2^32 of them). All the
    /// counters of one UUID lie in one block, so that a test costs one memory
    /// access.
    explicit SaturatedBloomFilter(std::size_t capacity);

    void add(const boost::uuids::uuid& u) noexcept { addKey(key(u)); }
    /// The same in two steps, for filling a filter from many UUIDs: the key of
    /// each first (its block can be fetched ahead), then the additions.
    /// The key is the framework's UUID hash, keyed per process: UUIDs chosen to
    /// share a key (and so to make every lookup answer "maybe") cannot be
    /// computed from outside.
    static std::uint64_t key(const boost::uuids::uuid& u) noexcept {
        return services::hashers::RZ0Hasher<boost::uuids::uuid>{}(u);
    }
    void addKey(std::uint64_t k) noexcept {
        const Probe p(k);
        Block& b = m_blocks[blockOf(k)];
        for (unsigned j = 0; j < kHashes; ++j) {
            const unsigned at = p.shift(j);
            const std::uint64_t c = (b.words[j] >> at) & 3u;
            b.words[j] += static_cast<std::uint64_t>(c != kSaturated) << at;
            m_saturated += c + 1 == kSaturated;
        }
    }
    void prefetch(std::uint64_t k) const noexcept { __builtin_prefetch(&m_blocks[blockOf(k)], 1); }
    /// Takes one occurrence of `u` out. Only UUIDs that were added may be removed:
    /// removing one that never was can make a held UUID look absent.
    void remove(const boost::uuids::uuid& u) noexcept {
        const std::uint64_t k = key(u);
        const Probe p(k);
        Block& b = m_blocks[blockOf(k)];
        // A saturated counter may stand for more additions than it counted, so
        // it is never decremented.
        for (unsigned j = 0; j < kHashes; ++j) {
            const unsigned at = p.shift(j);
            const std::uint64_t c = (b.words[j] >> at) & 3u;
            b.words[j] -= static_cast<std::uint64_t>(c != 0 && c != kSaturated) << at;
        }
    }
    /// False means surely absent.
    bool contains(const boost::uuids::uuid& u) const noexcept { return containsKey(key(u)); }
    /// The same for a key taken with key(). The counters are tested all at once
    /// (no early way out), which costs less than the branches it would take.
    bool containsKey(std::uint64_t k) const noexcept {
        const Probe p(k);
        const Block& b = m_blocks[blockOf(k)];
        bool absent = false;
        for (unsigned j = 0; j < kHashes; ++j) absent |= ((b.words[j] >> p.shift(j)) & 3u) == 0;
        return !absent;
    }
    void clear() noexcept;

    /// The number of entries the filter was sized for; beyond it the rate of
    /// false "maybe" answers climbs, and the owner rebuilds the filter larger.
    std::size_t capacity() const noexcept { return m_capacity; }
    std::size_t counterCount() const noexcept { return m_blocks.size() * Block::kCounters; }
    /// Counters that reached saturation (and so stay set for good).
    std::size_t saturatedCounters() const noexcept { return m_saturated; }
    /// Marks the end of filling a new filter: the saturation that its content
    /// explains.
    void markFilled() noexcept { m_saturatedWhenFilled = m_saturated; }
    /// True once so many counters saturated since it was filled that stale
    /// counts make it answer "maybe" too often: the owner rebuilds it.
    bool isWorn() const noexcept { return m_saturated - m_saturatedWhenFilled > counterCount() / 8; }

private:
    /// 256 two-bit counters in one cache line, as eight words of 32: a UUID has
    /// one counter in each word, so that its counters are read and written
    /// independently of each other.
    struct alignas(64) Block {
        static constexpr unsigned kCounters = 256;
        std::uint64_t words[kHashes];
    };
    static_assert(sizeof(Block) == 64 && Block::kCounters == kHashes * 32);

    static std::uint64_t mix(std::uint64_t x) noexcept {
        x ^= x >> 30;
        x *= 0xbf58476d1ce4e5b9ULL;
        x ^= x >> 27;
        x *= 0x94d049bb133111ebULL;
        x ^= x >> 31;
        return x;
    }

    /// The block of a key: its high 32 bits scaled to the number of blocks.
    std::size_t blockOf(std::uint64_t key) const noexcept {
        return static_cast<std::size_t>(((key >> 32) * m_blockCount) >> 32);
    }

    /// The key (a 64-bit mix of the 16 bytes) picks the block; a second mix of
    /// it picks the counter in each word of the block, five bits each.
    struct Probe {
        explicit Probe(std::uint64_t key) noexcept : m_bits(mix(key + 0x632be59bd9b4e019ULL)) {}
        /// The bit position of the counter in word j.
        unsigned shift(unsigned j) const noexcept {
            return static_cast<unsigned>((m_bits >> (5 * j)) & 31u) * 2;
        }
        std::uint64_t m_bits;
    };

    std::vector<Block> m_blocks;
    std::uint64_t m_blockCount;
    std::size_t m_capacity;
    std::size_t m_saturated = 0;
    std::size_t m_saturatedWhenFilled = 0;
};

}  // namespace rz::zero
