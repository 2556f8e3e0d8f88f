// The property adapters of the scripting classes: one getter class per pair of
// accessor value type T and element class X, one setter class per such pair of
// a writable property, each holding the property's accessor function. An
// adapter resolves the host object to its element (refusing one without a valid
// element before any accessor runs), holds one reference for the call, calls the
// accessor and converts by ValueConversion<T>.
#pragma once

#include "bindings/ValueConversion.hpp"

#include "host/xobs/Property.hpp"

#include <utility>

namespace xobs::factory::impl {

template <class T, class X, class Function, class Result>
class AdaptedClassGetter;

/// The getter adapter of the properties of class X whose accessor answers T.
template <class T, class X>
class AdaptedClassGetter<T, X, T (*)(X*), T> final : public Getter {
public:
    using Function = T (*)(X*);
    using ReleaseCallback = void (*)(XOBInterface* self, HostValue value);
    using Conversion = qorv::vd::command::ki::ValueConversion<T>;

    explicit AdaptedClassGetter(Function getter) noexcept : m_getter(getter) {}

    HostValue get(XOBInterface* self) override {
        X element = qorv::vd::command::ki::resolveValidSelf<X>(self);
        return Conversion::toHost(m_getter(&element));
    }
    const char* getTypeName() const override { return Conversion::typeName; }
    void releaseValue(XOBInterface* self, HostValue value) override {
        if (m_release) m_release(self, value);
        Conversion::release(value);
    }
    /// The value is computed, with whatever its accessor checks; no contained
    /// objects are reported.
    Enumeration<XOBInterface*> enumerateObjects(XOBInterface* self) override {
        X element = qorv::vd::command::ki::resolveValidSelf<X>(self);
        static_cast<void>(m_getter(&element));
        return {};
    }

    Function getterFunction() const noexcept { return m_getter; }

private:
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
    using Conversion = qorv::vd::command::ki::ValueConversion<T>;

    explicit AdaptedClassSetter(Function setter) noexcept : m_setter(setter) {}

    void set(XOBInterface* self, HostValue value) override {
        X element = qorv::vd::command::ki::resolveValidSelf<X>(self);
        m_setter(&element, Conversion::fromHost(value));
    }
    const char* getTypeName() const override { return Conversion::typeName; }

    Function setterFunction() const noexcept { return m_setter; }

private:
    Function m_setter;
};

}  // namespace xobs::factory::impl
