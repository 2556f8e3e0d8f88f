// The binding registry: ties host objects to objects of plug-ins, keyed by the
// object's address. A binding holds no reference on the host object (the arrays
// that hold it do) and none on the bound object (whoever makes a binding takes
// what it needs and gives it back in destroyInstance). Thread-safe.
#pragma once

#include "host/Array.hpp"
#include "host/xobs/Interned.hpp"

#include <cstddef>
#include <new>

namespace xobs::factory::basic {

class BindingRegistry {
public:
    /// Binds the host object at element 0 of `underConstruction` to `object` under
    /// `className`. A null object, or an array without a host object, binds
    /// nothing. A binding the object or the host object had before is dropped.
    static void announceForConstructor(const void* object, const XOBInternedName& className,
                                       hqArray* underConstruction, bool storeIt);

    /// A fresh 1-by-1 object array of the host object bound to `object`. The first
    /// time a new host object of `className` is made and bound, and `isNew` is set;
    /// afterwards `isNew` is cleared. A null object answers an empty object array of
    /// that class and clears `isNew`.
    static hqArray* announce(const void* object, const XOBInternedName& className, bool& isNew);

    /// A fresh 1-by-1 object array of a new host object of `className` holding its
    /// own copy of `value`, made by `copier`; the registry keeps nothing.
    template <class S>
    static hqArray* announceWithoutStoring(const S& value, const XOBInternedName& className,
                                           void (*copier)(void*, const void*)) {
        return announceCopy(&value, className, sizeof(S), alignof(S), copier,
                            [](void* p) { static_cast<S*>(p)->~S(); });
    }

    /// Removes the binding of `object`; true when there was one. Called from the
    /// destroyInstance of an ending host object bound to `object`, it removes that
    /// object's binding, even when the object was announced again meanwhile.
    static bool remove(const void* object) noexcept;

    /// Number of bindings.
    static std::size_t size() noexcept;
    static bool isBound(const void* object) noexcept;
    /// The host object bound to `object`, or null.
    static XOBInterface* hostObjectOf(const void* object) noexcept;

private:
    static hqArray* announceCopy(const void* value, const XOBInternedName& className, std::size_t size,
                                 std::size_t align, void (*copy)(void*, const void*), void (*destroy)(void*));
};

}  // namespace xobs::factory::basic
