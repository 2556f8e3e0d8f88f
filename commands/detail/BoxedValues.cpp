#include "commands/detail/BoxedValues.hpp"

#include "rz/ReflectiveDataType.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/errors/Messages.hpp"

#include <atomic>
#include <memory>

namespace qorv::vd::command::detail {

std::u16string typeNameOf(const rz::zero::Value& v) {
    const auto* t = v.getType().getImpl();
    return t ? t->getQualifiedName() : std::u16string();
}

}  // namespace qorv::vd::command::detail

namespace rz::zero {

namespace {

[[noreturn]] void incompatible(const Value& v) {
    reportException(rz0::messages::CannotCastIncompatibleTypes(qorv::vd::command::detail::typeNameOf(v)));
}

/// An imported type (an enumeration or a value struct) found once and kept. A
/// read is one atomic load and a validity test, with no lock. The first fill,
/// and a refill once the kept type tests false (it was destroyed), look the
/// type up holding no lock or guard of this cache (the look-up takes the
/// registry's lock, which a caller may already hold), then publish it; of
/// racing fills the first published one stays. An empty answer is not kept: a
/// later read looks again. A handle once kept is never released, so a reader
/// never sees a freed type.
class TypeCache {
public:
    using Lookup = meta::Type (*)(const char16_t* name);

    constexpr TypeCache(const char16_t* name, Lookup lookup) noexcept : m_name(name), m_lookup(lookup) {}

    const meta::Type::Impl* get() {
        const meta::Type* kept = m_kept.load(std::memory_order_acquire);
        if (kept && *kept) return kept->getImpl();
        return fill(kept);
    }

private:
    const meta::Type::Impl* fill(const meta::Type* seen) {
        meta::Type found = m_lookup(m_name);
        if (!found) return nullptr;
        auto next = std::make_unique<const meta::Type>(std::move(found));
        while (!(seen && *seen)) {
            if (m_kept.compare_exchange_weak(seen, next.get(), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
                return next.release()->getImpl();  // kept for the life of the process
        }
        return seen->getImpl();  // another fill came first; ours goes
    }

    const char16_t* m_name;
    Lookup m_lookup;
    std::atomic<const meta::Type*> m_kept{nullptr};
};

/// The registry's type of a qualified name.
meta::Type registryType(const char16_t* name) { return meta::MetaRegistry::getInstance()->getType(name); }

/// A primitive type, cached in the framework's global handle of it (which is
/// refilled from the registry under `name` whenever it tests false).
struct Primitive {
    meta::PrimitiveType& handle;
    const char16_t* name;
};

const Primitive g_UInteger64Type{meta::StandardTypes::uinteger64Meta, u"UInteger64"};
const Primitive g_UuidType{meta::StandardTypes::uuidMeta, u"UUID"};
const Primitive g_StringType{meta::StandardTypes::stringMeta, u"String"};
const Primitive g_BooleanType{meta::StandardTypes::booleanMeta, u"Boolean"};

bool sameType(const Value& v, Primitive expected) {
    return meta::internal::isStandardType(expected.handle, expected.name, v.getType().getImpl());
}

bool sameType(const Value& v, const meta::Type::Impl* expected) {
    return expected && v.getType().getImpl() == expected;
}

/// A single value (count 1) of the expected type; the type is looked for only
/// once the count passed.
template <class Expected>
void checkSingle(const Value& v, Expected expected) {
    if (v.getCount() != 1 || !sameType(v, expected)) incompatible(v);
}

/// An empty or single value (count 0 or 1) of the expected type.
template <class Expected>
void checkOptional(const Value& v, Expected expected) {
    if (v.getCount() > 1 || !sameType(v, expected)) incompatible(v);
}

template <class T>
T payloadOr(const Value& v, T fallback) {
    return v.hasPayload() ? *static_cast<const T*>(v.getPayload()) : fallback;
}

/// An enumeration's value: the low 32 bits of its 64-bit box, 0 without payload.
template <class E>
E enumValue(const Value& v) {
    v.checkCompatible<E>();
    return qorv::vd::command::detail::enumUnbox<E>(payloadOr<std::uint64_t>(v, 0));
}

/// An optional enumeration's value: engaged for a single value with a payload.
template <class E>
boost::optional<E> optionalEnumValue(const Value& v) {
    v.checkCompatible<boost::optional<E>>();
    if (!v.hasPayload() || v.getCount() != 1) return boost::none;
    return qorv::vd::command::detail::enumUnbox<E>(*static_cast<const std::uint64_t*>(v.getPayload()));
}

/// A struct's value: a native payload is copied; a reflective one is converted
/// into the native struct first, which then goes through the same test.
template <class S>
S structValue(const Value& v) {
    v.checkCompatible<S>();
    if (!v.hasPayload()) return S{};
    if (!v.isReflective()) return *static_cast<const S*>(v.getPayload());
    ReflectiveDataType copy(*static_cast<const ReflectiveDataType*>(v.getPayload()));
    Value native = copy.toNonReflectiveDataTypeValue();
    if (native.isReflective()) incompatible(native);
    return native.getValue<S>();
}

}  // namespace

template <>
void Value::checkCompatible<std::uint64_t>() const {
    if (getCount() != 1) incompatible(*this);
    // The integer's handle first, so that one that tests false is filled again
    // whatever type the value has.
    if (sameType(*this, g_UInteger64Type)) return;
    // Every enumeration is boxed as an unsigned 64-bit integer, so it reads as one.
    if (internal::isEnumType(getType())) return;
    incompatible(*this);
}

template <>
void Value::checkCompatible<boost::uuids::uuid>() const {
    checkSingle(*this, g_UuidType);
}

template <>
void Value::checkCompatible<std::u16string>() const {
    checkSingle(*this, g_StringType);
}

template <>
void Value::checkCompatible<bool>() const {
    checkSingle(*this, g_BooleanType);
}

template <>
void Value::checkCompatible<boost::optional<boost::uuids::uuid>>() const {
    checkOptional(*this, g_UuidType);
}

template <>
boost::optional<boost::uuids::uuid> Value::getValue<boost::optional<boost::uuids::uuid>>() const {
    checkCompatible<boost::optional<boost::uuids::uuid>>();
    if (!hasPayload() || getCount() != 1) return boost::none;
    return *static_cast<const boost::uuids::uuid*>(getPayload());
}

#include "commands/detail/BoxedValues.gen.inc"

}  // namespace rz::zero
