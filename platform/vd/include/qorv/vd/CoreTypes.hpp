// Value types of the core diagram packages: the enumerations of qorv.vd.core and
// the parameter structs of qorv.vd.modelHierarchy, with equality and hash.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qorv::vd::core {

/// How a connection is routed.
enum class ConnectionSpec : std::int32_t { Direct = 0, Auto = 1, Orthogonal = 2, Curved = 3 };

/// Where an event is visible.
enum class EventScope : std::int32_t { Local = 0, Scoped = 1, Global = 2 };

}  // namespace qorv::vd::core

namespace qorv::vd::modelHierarchy {

// Equality is memberwise, and the two byte flags compare as numbers, so 1 and 2 differ although
// both are nonzero. To be settable through a reflective value, a new member also needs a property
// handle, a row in the package constructor and a line in convertSubsystemParams.
struct SubsystemParams {
    std::uint8_t treatAsAtomic = 0;
    std::uint8_t isVirtual = 0;
    std::int32_t sampleTime = 0;
    std::u16string name;
    std::u16string description;
    friend bool operator==(const SubsystemParams&, const SubsystemParams&) = default;
};

struct ModelBlockParams {
    std::uint8_t normalMode = 0;
    std::int32_t instanceCount = 0;
    friend bool operator==(const ModelBlockParams&, const ModelBlockParams&) = default;
};

struct AnonymousBlockParams {
    std::u16string label;
    friend bool operator==(const AnonymousBlockParams&, const AnonymousBlockParams&) = default;
};

// Equal values hash equal because each hash reads only members that operator== compares. Keep that
// so when changing either side.
std::uint64_t hashValue(const SubsystemParams& p) noexcept;
std::uint64_t hashValue(const ModelBlockParams& p) noexcept;
std::uint64_t hashValue(const AnonymousBlockParams& p) noexcept;

}  // namespace qorv::vd::modelHierarchy

// This specialisation lets the struct be a key in standard unordered containers. It forwards to
// hashValue, so both ways of hashing agree, and a std::size_t narrower than 64 bits would keep
// just the low bits.
template <>
struct std::hash<qorv::vd::modelHierarchy::SubsystemParams> {
    std::size_t operator()(const qorv::vd::modelHierarchy::SubsystemParams& p) const noexcept {
        return qorv::vd::modelHierarchy::hashValue(p);
    }
};
template <>
struct std::hash<qorv::vd::modelHierarchy::ModelBlockParams> {
    std::size_t operator()(const qorv::vd::modelHierarchy::ModelBlockParams& p) const noexcept {
        return qorv::vd::modelHierarchy::hashValue(p);
    }
};
template <>
struct std::hash<qorv::vd::modelHierarchy::AnonymousBlockParams> {
    std::size_t operator()(const qorv::vd::modelHierarchy::AnonymousBlockParams& p) const noexcept {
        return qorv::vd::modelHierarchy::hashValue(p);
    }
};
