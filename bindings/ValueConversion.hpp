// How property values cross between the scripting classes' adapters and the
// host: for each value type of the accessor functions its host type name and
// its conversion to and from the host's value (a scalar, a host string, an
// enumeration object, a copied value structure, a collection object bound in
// the binding registry), and the resolution of a host object to its element.
#pragma once

#include "schema/Export.hpp"

#include "bindings/Adapters.hpp"
#include "bindings/ScriptClass.hpp"
#include "commands/detail/CommandClass.hpp"
#include "host/Array.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/Factory.hpp"
#include "host/xobs/Property.hpp"
#include "qorv/vd/CoreTypes.hpp"
#include "rz/ki/Scripting.hpp"

#include <boost/optional.hpp>

#include <cstdint>
#include <string>

namespace qorv::vd::command::ki {

/// The element handle behind a host object: the element bound to it under the
/// scripting class name of X, with one reference; empty when none is bound.
template <class X>
X resolveSelf(const xobs::XOBInterface* self) {
    if (!self) return X();
    void* bound = self->getBoundObject(rz::zero::ki::internedScriptingClassName(X::metaClass()));
    // Bindings hold element implementations as rz::zero::ModelElement::Impl.
    return X(static_cast<typename X::Impl*>(static_cast<rz::zero::ModelElement::Impl*>(bound)));
}

/// The element handle behind the host object at element 0 of `array`; empty for
/// an empty array. Callers validate the handle.
template <class X>
X resolveSelfFromArray(const hqArray* array) {
    if (hostArrayElementCount(array) == 0) return X();
    xobs::XOBInterfacePtr object = omGetArrayElement(array, 0);
    return resolveSelf<X>(object.get());
}

/// The element handle of an adapter call: refuses a host object without a bound
/// element (the host's check) and an element that is no longer valid, destroyed
/// in its model and kept only by its binding ("VANTIX:class" "InvalidHandle"),
/// before any accessor runs.
template <class X>
X resolveValidSelf(const xobs::XOBInterface* self) {
    X handle = resolveSelf<X>(self);
    xobs::factory::impl::validateSelfPointer(handle);
    if (!handle) xobs::factory::impl::throwInvalidHandle();
    return handle;
}

namespace detail {

/// A 1-by-1 enumeration object of the class named `typeName` holding `value`.
QORV_VD_COMMAND_API hqArray* enumerationToHost(const xobs::XOBInternedName& typeName, std::int32_t value);
/// The value of an enumeration object of the class `typeName`: 0 for an empty
/// array; InvalidValue for anything but an object of that class with a value.
QORV_VD_COMMAND_API std::int32_t enumerationFromHost(const hqArray* array, const char* typeName);
/// The structure of type `typeName` bound to the host object at element 0 of
/// `array`. InvalidValue for an empty array or one without such a structure.
QORV_VD_COMMAND_API const void* structureFromHost(const hqArray* array, const char* typeName);
/// Destroys a host array that get answered.
QORV_VD_COMMAND_API void destroyHostArray(xobs::HostValue value) noexcept;

}  // namespace detail

/// How a value of the adapters' value type T crosses to the host (`toHost`) and
/// back (`fromHost`), and how a host value that `toHost` made is given back
/// (`release`). What the adapters of T report as its type is ScriptTypeName<T>.
template <class T>
struct ValueConversion;

template <>
struct ValueConversion<unsigned long> {
    static xobs::HostValue toHost(unsigned long v) noexcept { return v; }
    static unsigned long fromHost(xobs::HostValue v) noexcept { return v; }
    static void release(xobs::HostValue) noexcept {}
};

template <>
struct ValueConversion<bool> {
    static xobs::HostValue toHost(bool v) noexcept { return v ? 1 : 0; }
    static bool fromHost(xobs::HostValue v) noexcept { return v != 0; }
    static void release(xobs::HostValue) noexcept {}
};

/// Texts cross whole both ways, every UTF-16 code unit as it is (embedded NULs
/// and unpaired surrogates included).
template <>
struct QORV_VD_COMMAND_API ValueConversion<std::u16string> {
    static xobs::HostValue toHost(const std::u16string& v);
    static std::u16string fromHost(xobs::HostValue v);
    static void release(xobs::HostValue v) noexcept { detail::destroyHostArray(v); }
};

/// The imported enumerations: objects of the enumeration's class over a 32-bit value.
template <class E>
struct EnumerationConversion {
    static xobs::HostValue toHost(E v) {
        return xobs::toHostValue(detail::enumerationToHost(
            xobs::internal::makeInterned(ScriptTypeName<E>::get()), static_cast<std::int32_t>(v)));
    }
    static E fromHost(xobs::HostValue v) {
        return static_cast<E>(detail::enumerationFromHost(xobs::hostArrayOf(v), ScriptTypeName<E>::get()));
    }
    static void release(xobs::HostValue v) noexcept { detail::destroyHostArray(v); }
};
template <>
struct ValueConversion<core::ConnectionSpec> : EnumerationConversion<core::ConnectionSpec> {};
template <>
struct ValueConversion<core::EventScope> : EnumerationConversion<core::EventScope> {};

/// The optional enumeration: none crosses as an empty object array of the
/// enumeration's class, and an empty array comes back as none.
template <>
struct QORV_VD_COMMAND_API ValueConversion<boost::optional<core::EventScope>> {
    static xobs::HostValue toHost(const boost::optional<core::EventScope>& v);
    static boost::optional<core::EventScope> fromHost(xobs::HostValue v);
    static void release(xobs::HostValue v) noexcept { detail::destroyHostArray(v); }
};

/// The value structures: the host object holds a copy of its own, never bound
/// to the element; a structure from the host is copied.
template <class S>
struct StructureConversion {
    static xobs::HostValue toHost(const S& v) {
        return xobs::toHostValue(xobs::factory::basic::BindingRegistry::announceWithoutStoring(
            v, xobs::internal::makeInterned(ScriptTypeName<S>::get()),
            &xobs::factory::Marshaler<xobs::factory::DataTypePolicy>::copier<S>));
    }
    static S fromHost(xobs::HostValue v) {
        return *static_cast<const S*>(
            detail::structureFromHost(xobs::hostArrayOf(v), ScriptTypeName<S>::get()));
    }
    static void release(xobs::HostValue v) noexcept { detail::destroyHostArray(v); }
};
template <>
struct ValueConversion<modelHierarchy::SubsystemParams>
    : StructureConversion<modelHierarchy::SubsystemParams> {};
template <>
struct ValueConversion<modelHierarchy::ModelBlockParams>
    : StructureConversion<modelHierarchy::ModelBlockParams> {};
template <>
struct ValueConversion<modelHierarchy::AnonymousBlockParams>
    : StructureConversion<modelHierarchy::AnonymousBlockParams> {};

/// The element's own UUID sequences, as collection objects of the class their
/// kind names. The first announcement of a collection binds it and takes one
/// reference to its owner, which the collection's host class gives back; later
/// ones find the binding and take none. Collections are read-only here.
template <>
struct QORV_VD_COMMAND_API ValueConversion<const rz::zero::AbstractPrimitiveCollection*> {
    static xobs::HostValue toHost(const rz::zero::AbstractPrimitiveCollection* v);
    static void release(xobs::HostValue v) noexcept { detail::destroyHostArray(v); }
};

/// The composite's commands, as a collection object of the class its
/// type-erased interface names; owner references as for the UUID sequences.
template <>
struct QORV_VD_COMMAND_API ValueConversion<const rz::zero::ReferenceCollection*> {
    static xobs::HostValue toHost(const rz::zero::ReferenceCollection* v);
    static void release(xobs::HostValue v) noexcept { detail::destroyHostArray(v); }
};

}  // namespace qorv::vd::command::ki
