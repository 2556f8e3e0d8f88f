// The property adapters of the scripting classes: one getter class per pair of
// accessor value type T and element class X, one setter class per such pair of
// a writable property, each holding the property's accessor function. The
// adapters' classes and type names are here; what their operations do with the
// host value of each T (the conversions, the resolution of the host object to an
// element, and its check) is in Adapters.cpp.
#pragma once

#include "host/Array.hpp"
#include "host/xobs/Factory.hpp"
#include "host/xobs/Property.hpp"
#include "qorv/vd/CoreTypes.hpp"
#include "rz/Collections.hpp"
#include "rz/ModelElement.hpp"
#include "rz/ReferenceCollection.hpp"

#include <boost/optional.hpp>

#include <string>
#include <utility>

namespace qorv::vd::command::ki {

/// The host type name of the values of accessor value type T; the getter and the
/// setter of one T answer the same.
template <class T>
struct ScriptTypeName;

template <>
struct ScriptTypeName<unsigned long> {
    static const char* get() noexcept { return "uint64 scalar"; }
};
template <>
struct ScriptTypeName<bool> {
    static const char* get() noexcept { return "logical scalar"; }
};
template <>
struct ScriptTypeName<std::u16string> {
    static const char* get() noexcept { return "XobsFactoryString scalar"; }
};
template <>
struct ScriptTypeName<core::ConnectionSpec> {
    static const char* get() noexcept { return "qorv.vd.core.ConnectionSpec"; }
};
template <>
struct ScriptTypeName<core::EventScope> {
    static const char* get() noexcept { return "qorv.vd.core.EventScope"; }
};
template <>
struct ScriptTypeName<modelHierarchy::SubsystemParams> {
    static const char* get() noexcept { return "qorv.vd.modelHierarchy.SubsystemParams"; }
};
template <>
struct ScriptTypeName<modelHierarchy::ModelBlockParams> {
    static const char* get() noexcept { return "qorv.vd.modelHierarchy.ModelBlockParams"; }
};
template <>
struct ScriptTypeName<modelHierarchy::AnonymousBlockParams> {
    static const char* get() noexcept { return "qorv.vd.modelHierarchy.AnonymousBlockParams"; }
};
template <>
struct ScriptTypeName<const rz::zero::AbstractPrimitiveCollection*> {
    static const char* get() noexcept { return "rz.zero.PrimitiveSet"; }
};
template <>
struct ScriptTypeName<const rz::zero::ReferenceCollection*> {
    static const char* get() noexcept { return "rz.zero.Set"; }
};

/// The type name of an optional enumeration: its enumeration's type name without
/// a trailing " scalar" (for a name other than the factory string's), made once.
template <class E>
const char* optionalTypeName();
template <>
__attribute__((visibility("default"))) const char* optionalTypeName<core::EventScope>();

template <class E>
struct ScriptTypeName<boost::optional<E>> {
    static const char* get() noexcept { return optionalTypeName<E>(); }
};

namespace adapters {

using MetaClassFunction = const rz::zero::meta::Class& (*)();
/// Calls an adapter's accessor function on the element of class `metaClass()`,
/// whose handle holds the call's one reference.
template <class T>
using ReadFunction = T (*)(const void* adapter, rz::zero::ModelElement& element);
template <class T>
using WriteFunction = void (*)(const void* adapter, rz::zero::ModelElement& element, T value);

/// The call's element handle as a handle of class X for the accessor function:
/// the reference moves into it and back to the call when the accessor returns or
/// throws, so that the call holds one reference throughout, not a second one for
/// the accessor.
template <class X>
class LentHandle {
public:
    explicit LentHandle(rz::zero::ModelElement& owner) noexcept : m_owner(owner) {
        static_cast<rz::zero::ModelElement&>(m_handle) = std::move(owner);
    }
    LentHandle(const LentHandle&) = delete;
    LentHandle& operator=(const LentHandle&) = delete;
    ~LentHandle() { m_owner = std::move(static_cast<rz::zero::ModelElement&>(m_handle)); }

    X* get() noexcept { return &m_handle; }

private:
    rz::zero::ModelElement& m_owner;
    X m_handle;
};

// The adapters' operations for one value type T, instantiated in Adapters.cpp
// for every T of ScriptTypeName.
template <class T>
xobs::HostValue get(xobs::XOBInterface* self, MetaClassFunction metaClass, ReadFunction<T> read,
                    const void* adapter);
template <class T>
void releaseValue(xobs::XOBInterface* self, xobs::HostValue value);
template <class T>
xobs::Enumeration<xobs::XOBInterface*> enumerateObjects(xobs::XOBInterface* self, MetaClassFunction metaClass,
                                                        ReadFunction<T> read, const void* adapter);
template <class T>
void set(xobs::XOBInterface* self, xobs::HostValue value, MetaClassFunction metaClass, WriteFunction<T> write,
         const void* adapter);

}  // namespace adapters
}  // namespace qorv::vd::command::ki

namespace xobs::factory {

// The copiers of the imported value structures, which hosts objects of the
// structures are made with.
template <>
__attribute__((visibility("default"))) void
Marshaler<DataTypePolicy>::copier<qorv::vd::modelHierarchy::SubsystemParams>(void* destination,
                                                                             const void* source);
template <>
__attribute__((visibility("default"))) void
Marshaler<DataTypePolicy>::copier<qorv::vd::modelHierarchy::AnonymousBlockParams>(void* destination,
                                                                                  const void* source);
template <>
__attribute__((visibility("default"))) void
Marshaler<DataTypePolicy>::copier<qorv::vd::modelHierarchy::ModelBlockParams>(void* destination,
                                                                              const void* source);

}  // namespace xobs::factory

namespace xobs::factory::impl {

template <class T, class X, class Function, class Result>
class AdaptedClassGetter;

/// The getter adapter of the properties of class X whose accessor answers T.
template <class T, class X>
class AdaptedClassGetter<T, X, T (*)(X*), T> final : public Getter {
public:
    using Function = T (*)(X*);
    using ReleaseCallback = void (*)(XOBInterface* self, HostValue value);

    explicit AdaptedClassGetter(Function getter) noexcept : m_getter(getter) {}

    HostValue get(XOBInterface* self) override {
        return qorv::vd::command::ki::adapters::get<T>(self, &X::metaClass, &read, this);
    }
    const char* getTypeName() const override { return qorv::vd::command::ki::ScriptTypeName<T>::get(); }
    void releaseValue(XOBInterface* self, HostValue value) override {
        if (m_release) m_release(self, value);
        qorv::vd::command::ki::adapters::releaseValue<T>(self, value);
    }
    Enumeration<XOBInterface*> enumerateObjects(XOBInterface* self) override {
        return qorv::vd::command::ki::adapters::enumerateObjects<T>(self, &X::metaClass, &read, this);
    }

    Function getterFunction() const noexcept { return m_getter; }

private:
    static T read(const void* adapter, rz::zero::ModelElement& element) {
        qorv::vd::command::ki::adapters::LentHandle<X> handle(element);
        return static_cast<const AdaptedClassGetter*>(adapter)->m_getter(handle.get());
    }

    Function m_getter;
    ReleaseCallback m_release = nullptr;
};

template <class T, class X, class Function>
class AdaptedClassSetter;

/// The setter adapter of the writable properties of class X of value type T.
template <class T, class X>
class AdaptedClassSetter<T, X, void (*)(X*, T)> final : public Setter {
public:
    using Function = void (*)(X*, T);

    explicit AdaptedClassSetter(Function setter) noexcept : m_setter(setter) {}

    void set(XOBInterface* self, HostValue value) override {
        qorv::vd::command::ki::adapters::set<T>(self, value, &X::metaClass, &write, this);
    }
    const char* getTypeName() const override { return qorv::vd::command::ki::ScriptTypeName<T>::get(); }

    Function setterFunction() const noexcept { return m_setter; }

private:
    static void write(const void* adapter, rz::zero::ModelElement& element, T value) {
        qorv::vd::command::ki::adapters::LentHandle<X> handle(element);
        static_cast<const AdaptedClassSetter*>(adapter)->m_setter(handle.get(), std::move(value));
    }

    Function m_setter;
};

}  // namespace xobs::factory::impl
