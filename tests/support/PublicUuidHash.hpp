// An unkeyed public UUID hash that the framework once used, for tests and
// benchmarks that craft UUIDs colliding under it: a bijective finaliser of the
// first eight bytes plus the last eight read as a big-endian number.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <cstdint>

namespace vdtest {

inline std::uint64_t publicUuidHash(const boost::uuids::uuid& u) noexcept {
    std::uint64_t high = 0, low = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        high = high << 8 | u.data[i];
        low = low << 8 | u.data[i + 8];
    }
    high ^= high >> 33;
    high *= 0xff51afd7ed558ccdULL;
    high ^= high >> 33;
    high *= 0xc4ceb9fe1a85ec53ULL;
    high ^= high >> 33;
    return high + low;
}

}  // namespace vdtest
