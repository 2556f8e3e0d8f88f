// Membership pre-filter of reference collections, keyed by element UUID. It may
// answer "maybe" for a UUID it never received, but never "absent" for one it
// holds: its counters saturate, and a saturated counter is never decremented.
#pragma once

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
    static std::uint64_t key(const boost::uuids::uuid& u) noexcept {
        std::uint64_t a, b;
        std::memcpy(&a, u.data, 8);
        std::memcpy(&b, u.data + 8, 8);
        return mix(a ^ mix(b + 0x9e3779b97f4a7c15ULL));
    }
    void addKey(std::uint64_t k) noexcept {
        Probe p(k);
        Block& b = m_blocks[blockOf(p.block)];
        for (unsigned i = 0; i < kHashes; ++i) m_saturated += b.increment(p.next());
    }
    void prefetch(std::uint64_t k) const noexcept { __builtin_prefetch(&m_blocks[blockOf(k)], 1); }
    /// Takes one occurrence of `u` out. Only UUIDs that were added may be removed:
    /// removing one that never was can make a held UUID look absent.
    void remove(const boost::uuids::uuid& u) noexcept {
        Probe p(key(u));
        Block& b = m_blocks[blockOf(p.block)];
        for (unsigned i = 0; i < kHashes; ++i) b.decrement(p.next());
    }
    /// False means surely absent.
    bool contains(const boost::uuids::uuid& u) const noexcept { return containsKey(key(u)); }
    /// The same for a key taken with key().
    bool containsKey(std::uint64_t k) const noexcept {
        Probe p(k);
        const Block& b = m_blocks[blockOf(p.block)];
        for (unsigned i = 0; i < kHashes; ++i)
            if (b.get(p.next()) == 0) return false;
        return true;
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
    /// 256 two-bit counters in one cache line.
    struct alignas(64) Block {
        static constexpr unsigned kCounters = 256;
        std::uint8_t bytes[kCounters / 4];

        unsigned get(unsigned i) const noexcept { return (bytes[i >> 2] >> ((i & 3) * 2)) & 3u; }
        /// Answers whether the counter saturated now.
        bool increment(unsigned i) noexcept {
            const unsigned c = get(i);
            if (c == kSaturated) return false;
            bytes[i >> 2] = static_cast<std::uint8_t>(bytes[i >> 2] + (1u << ((i & 3) * 2)));
            return c + 1 == kSaturated;
        }
        /// A saturated counter may stand for more additions than it counted, so
        /// it is never decremented.
        void decrement(unsigned i) noexcept {
            const unsigned c = get(i);
            if (c != 0 && c != kSaturated)
                bytes[i >> 2] = static_cast<std::uint8_t>(bytes[i >> 2] - (1u << ((i & 3) * 2)));
        }
    };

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
    /// it picks the counters within the block, seven bits each.
    struct Probe {
        explicit Probe(std::uint64_t key) noexcept : block(key), m_bits(mix(key + 0x632be59bd9b4e019ULL)) {}
        unsigned next() noexcept {
            const unsigned at = static_cast<unsigned>(m_bits & (Block::kCounters - 1));
            m_bits >>= 8;
            return at;
        }
        std::uint64_t block;
        std::uint64_t m_bits;
    };

    std::vector<Block> m_blocks;
    std::uint64_t m_blockCount;
    std::size_t m_capacity;
    std::size_t m_saturated = 0;
    std::size_t m_saturatedWhenFilled = 0;
};

}  // namespace rz::zero
