// The framework's hashers. RZ0Hasher gives a stable 64-bit hash.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <functional>

namespace rz::zero::services::hashers {

template <class T, class Enable = void>
struct RZ0Hasher {
    std::uint64_t operator()(const T& v) const noexcept { return std::hash<T>{}(v); }
};

/// UUIDs: 64-bit FNV-1a over the 16 bytes, then a final avalanche so that UUIDs
/// differing in one byte spread over the whole word.
template <>
struct RZ0Hasher<boost::uuids::uuid, void> {
    std::uint64_t operator()(const boost::uuids::uuid& u) const noexcept {
        std::uint64_t h = 1469598103934665603ULL;
        for (auto b : u) {
            h ^= b;
            h *= 1099511628211ULL;
        }
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return h;
    }
};

}  // namespace rz::zero::services::hashers
