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
    static constexpr unsigned kHashes = 4;
    static constexpr std::uint8_t kSaturated = 0xff;

    /// A filter sized for about `capacity` entries: at least eight counters per
    /// entry, a power of two so that positions are masks.
    explicit SaturatedBloomFilter(std::size_t capacity);

    void add(const boost::uuids::uuid& u) noexcept {
        Probe p(u, m_mask);
        for (unsigned i = 0; i < kHashes; ++i) {
            std::uint8_t& c = m_counters[p.next()];
            if (c != kSaturated) ++c;
        }
    }
    /// Takes one occurrence of `u` out. Only UUIDs that were added may be removed:
    /// removing one that never was can make a held UUID look absent.
    void remove(const boost::uuids::uuid& u) noexcept {
        Probe p(u, m_mask);
        for (unsigned i = 0; i < kHashes; ++i) {
            std::uint8_t& c = m_counters[p.next()];
            if (c != kSaturated && c != 0) --c;
        }
    }
    /// False means surely absent.
    bool contains(const boost::uuids::uuid& u) const noexcept {
        Probe p(u, m_mask);
        for (unsigned i = 0; i < kHashes; ++i)
            if (m_counters[p.next()] == 0) return false;
        return true;
    }
    void clear() noexcept;

    /// The number of entries the filter was sized for; beyond it the rate of
    /// false "maybe" answers climbs, and the owner rebuilds the filter larger.
    std::size_t capacity() const noexcept { return m_capacity; }
    std::size_t counterCount() const noexcept { return m_counters.size(); }
    std::size_t saturatedCounters() const noexcept;

private:
    /// Double hashing over a 64-bit mix of the 16 bytes.
    struct Probe {
        Probe(const boost::uuids::uuid& u, std::size_t mask) noexcept : m_mask(mask) {
            std::uint64_t a, b;
            std::memcpy(&a, u.data, 8);
            std::memcpy(&b, u.data + 8, 8);
            std::uint64_t h = mix(a ^ mix(b + 0x9e3779b97f4a7c15ULL));
            m_h = h;
            m_step = (h >> 32 | h << 32) | 1;
        }
        std::size_t next() noexcept {
            std::size_t at = static_cast<std::size_t>(m_h) & m_mask;
            m_h += m_step;
            return at;
        }
        static std::uint64_t mix(std::uint64_t x) noexcept {
            x ^= x >> 30;
            x *= 0xbf58476d1ce4e5b9ULL;
            x ^= x >> 27;
            x *= 0x94d049bb133111ebULL;
            x ^= x >> 31;
            return x;
        }
        std::size_t m_mask;
        std::uint64_t m_h;
        std::uint64_t m_step;
    };

    std::vector<std::uint8_t> m_counters;
    std::size_t m_mask;
    std::size_t m_capacity;
};

}  // namespace rz::zero
