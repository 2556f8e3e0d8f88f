// The element operations of every command class, written once over the class's
// list of own properties: creation, the typed setter protocol, reflective
// access, index lookup, the invalidation hook, construction of the owned
// collections and of an element from its builder, and the builder's reflective
// set. A generated class describes each own property by a Prop and forwards its
// operations here; every property that is not its own goes to the base command.
#pragma once

#include "commands/detail/PropertyKinds.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace qorv::vd::command::detail {

using BaseImpl = diagram::editor::command::Command::Impl;

/// One own property of a class: its kind, index, the schema singleton's handle
/// member, the element's field and (when it has one) the builder's value.
template <class K, std::uint64_t Index, auto Handle, auto Field, auto BuilderValue = nullptr>
struct Prop {
    using Kind = K;
    static constexpr std::uint64_t index = Index;
    static constexpr auto field = Field;
    static constexpr auto builderValue = BuilderValue;
    static constexpr bool hasBuilderValue = !std::is_null_pointer_v<decltype(BuilderValue)>;

    /// The property's handle, from the schema singleton fetched anew.
    static const rz::zero::meta::Property& handle() {
        return MetaPackageQorvCommands::getInstance()->*Handle;
    }
    /// Identity of the meta property; names are never compared.
    static bool matches(const rz::zero::meta::Property& p) { return p.getImpl() == handle().getImpl(); }
};

template <class... P>
struct Properties {};

/// Whether assigning a Field leaves it as it was when the assignment throws:
/// true of anything that cannot throw, and of strings, which promise it.
template <class Field>
inline constexpr bool kStrongAssignment = std::is_nothrow_copy_assignable_v<Field>;
template <class C, class T, class A>
inline constexpr bool kStrongAssignment<std::basic_string<C, T, A>> = true;

/// The typed setter protocol: refuse a proxy (also for an unchanged value), skip
/// an unchanged value, otherwise announce `index` and assign in a transaction
/// (of the cheaper kind where the assignment leaves the field as it was when it
/// throws, which is all a change with a transaction of its own asks).
template <class Field, class Arg>
void setField(BaseImpl& e, Field& field, const Arg& value, std::uint64_t index) {
    if (e.isProxy()) rz::zero::reportException(rz0::messages::CannotModifyProxy());
    if (field == value) return;
    // The element's model is alive while the element uses it: no counted handle.
    rz::zero::Model::Impl* model = e.getModelImpl();
    if (!model) rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());
    if constexpr (kStrongAssignment<Field>) {
        rz::zero::Model::Impl::Change change(*model, e, index);
        field = value;
        change.commit();
    } else {
        rz::zero::Transaction t = model->beginTransaction(false);
        e.notifyModifying(index);
        field = value;
        t.commit();
    }
}

/// `X::create`: a new element announced in its own transaction of `model`.
template <class Handle, class ClassImpl>
Handle createElement(const rz::zero::Model& model, const boost::uuids::uuid& uuid) {
    if (!model) rz::zero::reportException(rz0::messages::CannotCreateWithoutModel());
    rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
    Handle made(new ClassImpl(model, uuid));
    made.getImpl()->notifyCreated();
    t.commit();
    return made;
}

/// The owned collection of a multi-valued property; the element owns it from
/// construction to destruction, so it is always there.
template <class Sequence>
Sequence& owned(const std::unique_ptr<Sequence>& field) {
    return *field;
}

/// The proxy test of the composite command's accessors.
inline void refuseProxy(const BaseImpl& e) {
    if (e.isProxy()) rz::zero::reportException(rz0::messages::CannotModifyProxy());
}

template <class Impl, class List>
struct Element;

template <class Impl, class... P>
struct Element<Impl, Properties<P...>> {
    /// Calls `f(P{})` for the first own property `p` is, until f answers true.
    template <class F>
    static bool dispatch(const rz::zero::meta::Property& p, F&& f) {
        return ((P::matches(p) && f(P{})) || ...);
    }

    static bool hasPropertyValue(const Impl& e, const rz::zero::meta::Property& p, const Tag& tag) {
        bool result = false;
        if (dispatch(p, [&](auto prop) {
                using Pr = decltype(prop);
                result = Pr::Kind::has(e.*Pr::field);
                return true;
            }))
            return result;
        return e.BaseImpl::hasPropertyValue(p, tag);
    }

    /// The value is made in the caller's slot: no boxed value is moved or
    /// swapped on the way back.
    static rz::zero::Value getPropertyValue(const Impl& e, const rz::zero::meta::Property& p,
                                            const Tag& tag) {
        if constexpr (sizeof...(P) == 0)
            return e.BaseImpl::getPropertyValue(p, tag);
        else
            return getFrom<P...>(e, p, tag);
    }

    template <class First, class... Rest>
    static rz::zero::Value getFrom(const Impl& e, const rz::zero::meta::Property& p, const Tag& tag) {
        if (First::matches(p)) return First::Kind::box(e.*First::field, p, tag);
        if constexpr (sizeof...(Rest) == 0)
            return e.BaseImpl::getPropertyValue(p, tag);
        else
            return getFrom<Rest...>(e, p, tag);
    }

    /// A single-valued property is written through the typed setter protocol,
    /// after its value passed the type test; a multi-valued one is not written
    /// here (its collection changes through its own operations).
    static void setPropertyValue(Impl& e, const rz::zero::meta::Property& p, const rz::zero::Value& v,
                                 const Tag& tag) {
        if (dispatch(p, [&](auto prop) {
                using Pr = decltype(prop);
                if constexpr (Pr::Kind::multiValued) {
                    return false;
                } else {
                    setField(e, e.*Pr::field, Pr::Kind::unbox(v), Pr::index);
                    return true;
                }
            }))
            return;
        e.BaseImpl::setPropertyValue(p, v, tag);
    }

    static rz::zero::meta::Property getPropertyByIndex(const Impl& e, std::uint64_t index) {
        rz::zero::meta::Property result;
        if (((P::index == index && (result = P::handle(), true)) || ...)) return result;
        return e.BaseImpl::getPropertyByIndex(index);
    }

    /// The framework's invalidation hook, with the element and its owned collection.
    static void callInvalidationHook(Impl& e) {
        auto hook = rz::zero::ElementImpl::m_callback.load();
        if (!hook) return;
        (
            [&] {
                if constexpr (P::Kind::multiValued)
                    hook(&e, static_cast<rz::zero::AbstractOwnedCollection*>((e.*P::field).get()));
            }(),
            ...);
    }

    /// The owned collections, each empty.
    static void makeCollections(Impl& e) {
        (
            [&] {
                if constexpr (P::Kind::multiValued) e.*P::field = P::Kind::make(&e, P::handle());
            }(),
            ...);
    }

    /// The own values of an element made from a builder: every single value from
    /// the builder (its initial value where it was not set), then every
    /// collection, filled from the builder only where its value was set.
    template <class Values>
    static void initFromBuilder(Impl& e, const Values& values) {
        const BaseBuilderImpl& base = values.base();
        (
            [&] {
                if constexpr (!P::Kind::multiValued)
                    e.*P::field = builderValue(base, P::index, values.*P::builderValue);
            }(),
            ...);
        (
            [&] {
                if constexpr (P::Kind::multiValued) {
                    e.*P::field = P::Kind::make(&e, P::handle());
                    if constexpr (P::hasBuilderValue)
                        if (base.isSet(P::index)) P::Kind::fill(*(e.*P::field), values.*P::builderValue);
                }
            }(),
            ...);
    }
};

/// The builder's value part over the class's own properties in builder order.
template <class Values, class List>
struct BuilderValues;

template <class Values, class... P>
struct BuilderValues<Values, Properties<P...>> {
    /// Takes a value of an own property (a single value is stored, a UUID is
    /// appended to a sequence) and answers the property's index, or -1. A value
    /// that fails its type test is refused before anything is stored.
    static std::int64_t doSetOrAdd(Values& values, const rz::zero::meta::Property& p,
                                   const rz::zero::Value& v) {
        std::int64_t taken = -1;
        static_cast<void>(
            ((P::matches(p) && (store<P>(values, v), taken = static_cast<std::int64_t>(P::index), true)) ||
             ...));
        return taken;
    }

private:
    template <class Pr>
    static void store(Values& values, const rz::zero::Value& v) {
        if constexpr (Pr::Kind::multiValued)
            Pr::Kind::add(values.*Pr::builderValue, v);
        else
            values.*Pr::builderValue = Pr::Kind::unbox(v);
    }
};

}  // namespace qorv::vd::command::detail
