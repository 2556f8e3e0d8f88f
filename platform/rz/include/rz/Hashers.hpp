// The framework's hashers. RZ0Hasher gives a 64-bit hash; the UUID hash is
// keyed per process, so it is stable within a process and only there.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace rz::zero::services::hashers {

template <class T, class Enable = void>
struct RZ0Hasher {
    std::uint64_t operator()(const T& v) const noexcept { return std::hash<T>{}(v); }
};

/// A 128-bit key of the UUID hash.
struct UuidHashKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

/// The process's key: drawn from the operating system's random source as the
/// framework's library loads, before any library or program built on it
/// starts, and never changed after. It lives in that one library, so that
/// every library of the process hashes a UUID alike.
extern const UuidHashKey uuidHashKey;

namespace detail {

__extension__ typedef unsigned __int128 Product;

/// The full 128-bit product of a and b, its halves folded by exclusive or:
/// every bit of each factor reaches the high half.
constexpr std::uint64_t foldedProduct(std::uint64_t a, std::uint64_t b) noexcept {
    const Product p = static_cast<Product>(a) * b;
    return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

/// The keyed hash of a 16-byte message given as its two little-endian words.
constexpr std::uint64_t keyedUuidHash(const UuidHashKey& key, std::uint64_t m0, std::uint64_t m1) noexcept {
    // Each half is masked with its half of the key and the two are multiplied,
    // so which factors meet, and so where the bits of the product land,
    // depends on all 128 bits of the key. The second product, by a fixed odd
    // number, spreads the result over all 64 bits again.
    const std::uint64_t h = foldedProduct(m0 ^ key.k0, m1 ^ key.k1);
    return foldedProduct(h ^ key.k0, 0x9e3779b97f4a7c15ULL);
}

}  // namespace detail

/// UUIDs: both halves mixed under the process's key by folded 128-bit products
/// (as hashed containers of other languages keep keys of their own against
/// flooding). Every output bit depends on every byte, and without the key
/// nobody can compute UUIDs that share a hash, or a bucket of a hashed
/// container: UUIDs from a file or from another process cannot be crafted to
/// turn a container into a list. The key is no cryptographic secret against
/// code inside the process, which can read it. What the key costs:
/// - The hash of a UUID differs from process to process, and so does the order
///   in which a hashed container lists UUIDs or elements: never store a hash,
///   send it to another process, or let a result depend on that order.
/// - Distinct UUIDs share a hash by chance only (about one pair in 2^64), but
///   they may: equality decides. (UUIDs with a half equal to that half of the
///   key hash alike whatever their other half: a family only the key's holder
///   can name.)
/// - UUIDs minted from a counter scatter over a container's buckets as random
///   ones do, so filling and probing a container larger than the caches misses
///   them on each access, whatever the order of minting.
/// The low bits are mixed as well as the high ones: a table may take the hash
/// modulo any size or mask it to a power of two.
template <>
struct RZ0Hasher<boost::uuids::uuid, void> {
    std::uint64_t operator()(const boost::uuids::uuid& u) const noexcept { return keyed(uuidHashKey, u); }

    /// The same hash under another key.
    static std::uint64_t keyed(const UuidHashKey& key, const boost::uuids::uuid& u) noexcept {
        std::uint64_t m0, m1;
        std::memcpy(&m0, u.data, 8);
        std::memcpy(&m1, u.data + 8, 8);
        if constexpr (std::endian::native == std::endian::big) {
            m0 = __builtin_bswap64(m0);
            m1 = __builtin_bswap64(m1);
        }
        return detail::keyedUuidHash(key, m0, m1);
    }
};

}  // namespace rz::zero::services::hashers
