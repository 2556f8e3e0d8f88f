// The framework's hashers. RZ0Hasher gives a stable 64-bit hash.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace rz::zero::services::hashers {

template <class T, class Enable = void>
struct RZ0Hasher {
    std::uint64_t operator()(const T& v) const noexcept { return std::hash<T>{}(v); }
};

/// UUIDs: the first eight bytes mixed into a word that looks random, plus the
/// last eight read as one big-endian number. Every byte changes the hash, and
/// UUIDs that differ only in their last eight bytes never share one. UUIDs
/// minted from a counter in their trailing bytes hash to consecutive numbers,
/// which a hashed container puts in neighbouring buckets: filling and probing
/// it in minting order then reads its buckets in order, where a hash that
/// scattered them would miss the caches on each access once the buckets
/// outgrow them. UUIDs that vary in their first half spread as random keys do.
/// The low bits alone are not well mixed (UUIDs that differ only in their ninth
/// byte differ only in the top byte of the hash): a table that masks the hash
/// to a power of two must mix it first. The standard library's hashed
/// containers take it modulo a prime.
template <>
struct RZ0Hasher<boost::uuids::uuid, void> {
    std::uint64_t operator()(const boost::uuids::uuid& u) const noexcept {
        std::uint64_t high = 0, low = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            high = high << 8 | u.data[i];
            low = low << 8 | u.data[i + 8];
        }
        // A bijective finaliser: distinct first halves stay distinct.
        high ^= high >> 33;
        high *= 0xff51afd7ed558ccdULL;
        high ^= high >> 33;
        high *= 0xc4ceb9fe1a85ec53ULL;
        high ^= high >> 33;
        return high + low;
    }
};

}  // namespace rz::zero::services::hashers
