// What the command element tests share: the list of all 26 classes as a type
// list, a table of every own property built from the package table, sample
// values per value type, a listener that records change notification, and a
// helper that captures the message a call raises.
#pragma once

#include "support/ChangeLog.hpp"
#include "support/Raised.hpp"
#include "support/Text.hpp"

#include "commands/Commands.hpp"
#include "commands/detail/BoxedValues.hpp"
#include "foundation/core/except/Exception.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <gtest/gtest.h>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Printable enumerations, for the messages of failed expectations.
namespace qorv::vd::core {
inline std::ostream& operator<<(std::ostream& os, ConnectionSpec v) { return os << static_cast<int>(v); }
inline std::ostream& operator<<(std::ostream& os, EventScope v) { return os << static_cast<int>(v); }
}  // namespace qorv::vd::core

namespace cmdtest {

using diagram::editor::command::Command;
using rz::zero::Model;
using rz::zero::ModelElement;
using rz::zero::ProxyId;
using rz::zero::Value;
using rz::zero::ValueMeta;
using rz::zero::meta::Class;
using rz::zero::meta::MetaRegistry;
using rz::zero::meta::Property;
using rz::zero::meta::Type;
using Tag = ModelElement::Impl::ReflectionPrivateTag;

namespace vc = qorv::vd::command;
namespace core = qorv::vd::core;
namespace mh = qorv::vd::modelHierarchy;

/// Every class of the package, in registration order.
using AllClasses = vc::AllClasses::apply<::testing::Types>;

template <class X>
struct ClassName {
    static constexpr const char* value = X::Row::name;
};

/// Names the classes of typed tests by their short name (without touching the
/// schema, which a test may want to see built for the first time).
struct ClassNames {
    template <class X>
    static std::string GetName(int) {
        return ClassName<X>::value;
    }
};

inline boost::uuids::uuid uuidOf(const char* text) { return boost::uuids::string_generator()(text); }
using vdtest::narrow;

using vdtest::ChangeLog;
using vdtest::WatchedModel;

/// A new change storage of the element, owned by the caller.
inline std::unique_ptr<ModelElement::Impl::Storage> storageOf(const ModelElement& e) {
    return std::unique_ptr<ModelElement::Impl::Storage>(e.getImpl()->createStorage());
}

using vdtest::Raised;
using vdtest::raisedBy;

/// The own property `name` of class `cls`, found by name among its owned
/// properties (independent of the element operations under test).
inline Property ownProperty(const Class& cls, const char* name) {
    const std::u16string wanted(name, name + std::char_traits<char>::length(name));
    for (const Property& p : cls.getImpl()->getOwnedProperties())
        if (p.getImpl()->getName() == wanted) return p;
    return Property();
}

/// The registry's type of `name`, once the schema (and so every package it
/// imports) is there.
inline Type typeNamed(const char16_t* name) {
    MetaPackageQorvCommands::getInstance();
    return MetaRegistry::getInstance()->getType(name);
}

/// Gives `p` the type named `name` while it lives, and its declared type back
/// when it goes, also when a test fails on the way.
class RetypedProperty {
public:
    RetypedProperty(const Property& p, const char16_t* name) : m_p(p), m_declared(p.getImpl()->getType()) {
        m_p.getImpl()->setType(typeNamed(name));
    }
    RetypedProperty(const RetypedProperty&) = delete;
    RetypedProperty& operator=(const RetypedProperty&) = delete;
    ~RetypedProperty() { m_p.getImpl()->setType(m_declared); }

private:
    const Property& m_p;
    const Type m_declared;
};

/// A single value of the primitive or core type `typeName`.
template <class Payload>
Value boxed(const char16_t* typeName, Payload v) {
    return vc::detail::boxSingle<Payload>(typeNamed(typeName), std::move(v));
}

/// Creates, through a builder of X, an element of X in `model` that is a proxy.
template <class X>
X proxyOf(const Model& model) {
    typename X::Builder b(model);
    rz::zero::ElementId id{u"elsewhere", u"0f0e0d0c-0b0a-4909-8807-060504030201"};
    return X(b.createProxy(ProxyId(id)));
}

// ---------------------------------------------------------------------------
// Sample values: two distinct values per value type, the first different from
// the value at construction; boxing of a value as the property's type holds it.

template <class T>
struct Samples;

template <>
struct Samples<std::uint64_t> {
    static std::uint64_t a() { return 7; }
    static std::uint64_t b() { return std::uint64_t{1} << 40; }
    static Value box(std::uint64_t v) { return boxed(u"UInteger64", v); }
};
template <>
struct Samples<boost::uuids::uuid> {
    static boost::uuids::uuid a() { return uuidOf("11111111-2222-4333-8444-555555555555"); }
    static boost::uuids::uuid b() { return uuidOf("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"); }
    static Value box(const boost::uuids::uuid& v) { return boxed(u"UUID", v); }
};
template <>
struct Samples<boost::optional<boost::uuids::uuid>> {
    using T = boost::optional<boost::uuids::uuid>;
    static T a() { return Samples<boost::uuids::uuid>::a(); }
    static T b() { return Samples<boost::uuids::uuid>::b(); }
    static Value box(const T& v) { return v ? boxed(u"UUID", *v) : Value::emptyOf(typeNamed(u"UUID")); }
};
template <>
struct Samples<std::u16string> {
    // Differ only in case: the second is a change of the first.
    static std::u16string a() { return u"Alpha"; }
    static std::u16string b() { return u"alpha"; }
    static Value box(const std::u16string& v) { return boxed(u"String", v); }
};
template <>
struct Samples<bool> {
    static bool a() { return true; }
    static bool b() { return false; }
    static Value box(bool v) { return boxed(u"Boolean", v); }
};
template <>
struct Samples<core::ConnectionSpec> {
    static core::ConnectionSpec a() { return core::ConnectionSpec::Auto; }
    static core::ConnectionSpec b() { return core::ConnectionSpec::Curved; }
    static Value box(core::ConnectionSpec v) {
        return boxed(u"qorv.vd.core.ConnectionSpec", vc::detail::enumBox(v));
    }
};
template <>
struct Samples<core::EventScope> {
    static core::EventScope a() { return core::EventScope::Scoped; }
    static core::EventScope b() { return core::EventScope::Global; }
    static Value box(core::EventScope v) { return boxed(u"qorv.vd.core.EventScope", vc::detail::enumBox(v)); }
};
template <>
struct Samples<boost::optional<core::EventScope>> {
    using T = boost::optional<core::EventScope>;
    static T a() { return core::EventScope::Global; }
    static T b() { return core::EventScope::Local; }  // value 0, but engaged
    static Value box(const T& v) {
        return v ? Samples<core::EventScope>::box(*v) : Value::emptyOf(typeNamed(u"qorv.vd.core.EventScope"));
    }
};
template <>
struct Samples<mh::SubsystemParams> {
    static mh::SubsystemParams a() { return {1, 0, 50, u"Sub", u"first"}; }
    static mh::SubsystemParams b() { return {1, 1, -3, u"Sub", u"First"}; }
    static Value box(const mh::SubsystemParams& v) {
        return boxed(u"qorv.vd.modelHierarchy.SubsystemParams", v);
    }
};
template <>
struct Samples<mh::ModelBlockParams> {
    static mh::ModelBlockParams a() { return {1, 4}; }
    static mh::ModelBlockParams b() { return {1, 5}; }
    static Value box(const mh::ModelBlockParams& v) {
        return boxed(u"qorv.vd.modelHierarchy.ModelBlockParams", v);
    }
};
template <>
struct Samples<mh::AnonymousBlockParams> {
    static mh::AnonymousBlockParams a() { return {u"label"}; }
    static mh::AnonymousBlockParams b() { return {u"Label"}; }
    static Value box(const mh::AnonymousBlockParams& v) {
        return boxed(u"qorv.vd.modelHierarchy.AnonymousBlockParams", v);
    }
};

/// A value of a type no property of the package has (the framework's Integer32).
inline Value foreignValue() { return boxed(u"Integer32", std::int32_t{12}); }

// ---------------------------------------------------------------------------
// The table of own properties.

/// One single-valued own property with type-erased access to its typed
/// operations. Sample 0 is the value at construction, 1 and 2 the samples.
struct SingleCase {
    std::string label;  // "AutoGroup.numGroups"
    std::string kind;   // the table's kind
    std::uint64_t index;
    std::function<Class()> cls;
    std::function<Property()> property;
    std::function<ModelElement(const Model&)> create;
    std::function<ModelElement(const Model&)> createProxy;
    std::function<void(const ModelElement&, int)> set;    // the typed setter with sample n
    std::function<bool(const ModelElement&, int)> holds;  // the field equals sample n
    std::function<Value(int)> box;                        // sample n boxed as the property's type
    std::function<bool(const Value&, int)> boxHolds;      // a boxed value holds sample n
    std::function<std::unique_ptr<ModelElement::Builder>(const Model&)> builder;
    std::function<void(ModelElement::Builder&, int)> builderDoSet;       // typed doSet with sample n
    std::function<bool(const ModelElement::Builder&, int)> builderGets;  // typed get answers sample n
};

template <class T>
T sample(int n) {
    return n == 0 ? T{} : n == 1 ? Samples<T>::a() : Samples<T>::b();
}

template <class X, class T, auto Setter, auto Getter, auto DoSet, auto BuilderGet>
SingleCase singleCase(const std::string& label, const char* name, const char* kind, std::uint64_t index) {
    SingleCase c;
    c.label = label;
    c.kind = kind;
    c.index = index;
    c.cls = [] { return X::metaClass(); };
    c.property = [name] { return ownProperty(X::metaClass(), name); };
    c.create = [](const Model& m) -> ModelElement {
        return X::create(m, rz::zero::ElementImpl::generateNewUuid());
    };
    c.createProxy = [](const Model& m) -> ModelElement { return proxyOf<X>(m); };
    c.set = [](const ModelElement& e, int n) { (X(e).getImpl()->*Setter)(sample<T>(n)); };
    c.holds = [](const ModelElement& e, int n) { return T((X(e).getImpl()->*Getter)()) == sample<T>(n); };
    c.box = [](int n) { return Samples<T>::box(sample<T>(n)); };
    c.boxHolds = [](const Value& v, int n) { return v.getValue<T>() == sample<T>(n); };
    c.builder = [](const Model& m) -> std::unique_ptr<ModelElement::Builder> {
        return std::make_unique<typename X::Builder>(m);
    };
    c.builderDoSet = [](ModelElement::Builder& b, int n) {
        (static_cast<typename X::Builder&>(b).*DoSet)(sample<T>(n));
    };
    c.builderGets = [](const ModelElement::Builder& b, int n) {
        return (static_cast<const typename X::Builder&>(b).*BuilderGet)() == sample<T>(n);
    };
    return c;
}

/// One multi-valued own property.
struct SequenceCase {
    std::string label;
    std::string kind;
    std::uint64_t index;
    std::function<Class()> cls;
    std::function<Property()> property;
    std::function<ModelElement(const Model&)> create;
    std::function<bool(const ModelElement&)> has;                                // the typed has
    std::function<rz::zero::AbstractOwnedCollection*(const ModelElement&)> get;  // the typed get
    std::function<rz::zero::AbstractOwnedCollection*(const ModelElement&)>
        getMutable;  // the typed get…Mutable
    std::function<std::unique_ptr<ModelElement::Builder>(const Model&)> builder;
};

template <class X, auto Has, auto Get, auto GetMutable>
SequenceCase sequenceCase(const std::string& label, const char* name, const char* kind, std::uint64_t index) {
    SequenceCase c;
    c.label = label;
    c.kind = kind;
    c.index = index;
    c.cls = [] { return X::metaClass(); };
    c.property = [name] { return ownProperty(X::metaClass(), name); };
    c.create = [](const Model& m) -> ModelElement {
        return X::create(m, rz::zero::ElementImpl::generateNewUuid());
    };
    c.has = [](const ModelElement& e) { return (X(e).getImpl()->*Has)(); };
    c.get = [](const ModelElement& e) -> rz::zero::AbstractOwnedCollection* {
        return const_cast<rz::zero::AbstractOwnedCollection*>(
            static_cast<const rz::zero::AbstractOwnedCollection*>(&(std::as_const(*X(e).getImpl()).*Get)()));
    };
    c.getMutable = [](const ModelElement& e) -> rz::zero::AbstractOwnedCollection* {
        return &(X(e).getImpl()->*GetMutable)();
    };
    c.builder = [](const Model& m) -> std::unique_ptr<ModelElement::Builder> {
        return std::make_unique<typename X::Builder>(m);
    };
    return c;
}

/// Calls `f(type_identity<X>, type_identity<P>)` for every own property P of
/// every class X, in class and schema order.
template <class F>
void forEachProperty(F&& f) {
    vc::AllClasses::forEach([&](auto cls) {
        using X = typename decltype(cls)::type;
        X::Row::Properties::forEach([&](auto prop) { f(cls, prop); });
    });
}

/// "qorv::vd::command::AutoGroup.numGroups"
template <class X, class P>
std::string propertyLabel() {
    return std::string(X::Row::scopedName) + "." + P::name;
}

inline const std::vector<SingleCase>& singleCases() {
    static const std::vector<SingleCase> cases = [] {
        std::vector<SingleCase> out;
        forEachProperty([&](auto cls, auto prop) {
            using X = typename decltype(cls)::type;
            using P = typename decltype(prop)::type;
            if constexpr (!P::multi)
                out.push_back(singleCase<X, typename P::Value, P::set, P::get, P::builderSet, P::builderGet>(
                    propertyLabel<X, P>(), P::name, P::kind, P::index));
        });
        return out;
    }();
    return cases;
}

inline const std::vector<SequenceCase>& sequenceCases() {
    static const std::vector<SequenceCase> cases = [] {
        std::vector<SequenceCase> out;
        forEachProperty([&](auto cls, auto prop) {
            using X = typename decltype(cls)::type;
            using P = typename decltype(prop)::type;
            if constexpr (P::multi)
                out.push_back(sequenceCase<X, P::has, P::get, P::getMutable>(propertyLabel<X, P>(), P::name,
                                                                             P::kind, P::index));
        });
        return out;
    }();
    return cases;
}

inline void PrintTo(const SingleCase& c, std::ostream* os) { *os << c.label; }
inline void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.label; }

/// Test names from the case labels ("qorv::vd::command::AutoGroup.numGroups" ->
/// "AutoGroup_numGroups").
template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string label = info.param.label;
    auto colon = label.rfind("::");
    if (colon != std::string::npos) label = label.substr(colon + 2);
    for (char& ch : label)
        if (ch == '.') ch = '_';
    return label;
}

/// The own properties of a class whose value is held by an engaged or empty optional.
inline bool isOptionalKind(const std::string& kind) { return kind == "opt_uuid" || kind == "opt_enum"; }

}  // namespace cmdtest
