// The framework's hash of proxy identities, by which the maps of pending proxies
// find an identity: the model identity and the element identity folded with the
// 64-bit combining step. The third part is not hashed, so a local identity and
// its cross-model form share a hash (equality still tells them apart).
#pragma once

#include "rz/Hashers.hpp"
#include "rz/ProxyId.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace rz::zero::services::hashers {

template <>
struct RZ0Hasher<ProxyId, void> {
    /// Folds `v` into `seed`.
    static constexpr std::uint64_t combine(std::uint64_t seed, std::uint64_t v) noexcept {
        constexpr std::uint64_t m = 0xc6a4a7935bd1e995ULL;
        v *= m;
        v ^= v >> 47;
        v *= m;
        seed ^= v;
        seed *= m;
        seed += 0xe6546b64ULL;
        return seed;
    }
    /// The element identity's own hash: every code unit folded in order, from 0.
    static constexpr std::uint64_t textHash(const std::u16string& text) noexcept {
        std::uint64_t k = 0;
        for (char16_t c : text) k = combine(k, c);
        return k;
    }

    // Not noexcept, so that a hashed container keeps each entry's hash and
    // compares it before the identity's strings.
    std::uint64_t operator()(const ProxyId& id) const {
        const std::uint64_t h = std::hash<std::u16string>{}(id.elementId().modelId);
        return combine(h, textHash(id.elementId().elementId));
    }
};

}  // namespace rz::zero::services::hashers
