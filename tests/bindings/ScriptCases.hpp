// The scripting properties of every class as a table of cases, built from the
// package table: each case reaches its property only through the property's
// accessor functions, with three sample values of the adapter's value type
// (sample 0 is the value of a fresh element).
#pragma once

#include "bindings/Accessors.gen.hpp"
#include "bindings/Adapters.hpp"
#include "commands/Commands.hpp"
#include "host/script/HostValues.hpp"
#include "rz/Model.hpp"

#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace scripttest {

using rz::zero::Model;
using rz::zero::ModelElement;
namespace vc = qorv::vd::command;
namespace core = qorv::vd::core;
namespace mh = qorv::vd::modelHierarchy;

inline const std::u16string kNilText = u"00000000-0000-0000-0000-000000000000";
inline const std::u16string kTextA = u"11111111-2222-4333-8444-555555555555";
inline const std::u16string kTextB = u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
/// Non-ASCII text: Latin, CJK and a character outside the BMP (a surrogate pair).
inline const std::u16string kWideText = u"Gr\u00fc\u00dfe \u4e16\u754c \U0001F389";

/// Sample n of the adapter value type T for a property of the table's kind.
template <class T>
struct Samples;
template <>
struct Samples<unsigned long> {
    static unsigned long get(const std::string&, int n) { return n == 0 ? 0 : n == 1 ? 7 : ULONG_MAX; }
};
template <>
struct Samples<bool> {
    static bool get(const std::string&, int n) { return n == 1; }
};
template <>
struct Samples<std::u16string> {
    static std::u16string get(const std::string& kind, int n) {
        if (kind == "string") return n == 0 ? u"" : n == 1 ? kWideText : u"x";
        if (n == 0) return kind == "uuid" ? kNilText : u"";
        return n == 1 ? kTextA : kTextB;
    }
};
template <>
struct Samples<core::ConnectionSpec> {
    static core::ConnectionSpec get(const std::string&, int n) {
        return n == 0   ? core::ConnectionSpec{}
               : n == 1 ? core::ConnectionSpec::Auto
                        : core::ConnectionSpec::Curved;
    }
};
template <>
struct Samples<core::EventScope> {
    static core::EventScope get(const std::string&, int n) {
        return n == 0 ? core::EventScope{} : n == 1 ? core::EventScope::Scoped : core::EventScope::Global;
    }
};
template <>
struct Samples<boost::optional<core::EventScope>> {
    // Sample 2 holds the enumeration's value 0: present, not none.
    static boost::optional<core::EventScope> get(const std::string&, int n) {
        if (n == 0) return boost::none;
        return n == 1 ? core::EventScope::Global : core::EventScope::Local;
    }
};
template <>
struct Samples<mh::SubsystemParams> {
    static mh::SubsystemParams get(const std::string&, int n) {
        if (n == 0) return {};
        return n == 1 ? mh::SubsystemParams{1, 0, INT32_MIN, u"Sub", kWideText}
                      : mh::SubsystemParams{1, 255, INT32_MAX, u"Sub", u"First"};
    }
};
template <>
struct Samples<mh::ModelBlockParams> {
    static mh::ModelBlockParams get(const std::string&, int n) {
        return n == 0   ? mh::ModelBlockParams{}
               : n == 1 ? mh::ModelBlockParams{1, 4}
                        : mh::ModelBlockParams{255, -1};
    }
};
template <>
struct Samples<mh::AnonymousBlockParams> {
    static mh::AnonymousBlockParams get(const std::string&, int n) {
        return n == 0   ? mh::AnonymousBlockParams{}
               : n == 1 ? mh::AnonymousBlockParams{kWideText}
                        : mh::AnonymousBlockParams{u"Label"};
    }
};

/// Creates, through a builder of X, an element of X in `model` that is a proxy.
template <class X>
X proxyOf(const Model& model) {
    typename X::Builder b(model);
    rz::zero::ElementId id{u"elsewhere", u"0f0e0d0c-0b0a-4909-8807-060504030201"};
    return X(b.createProxy(rz::zero::ProxyId(id)));
}

/// Sample n written as a script writes a literal of the value's kind.
template <class T>
xobs::script::Value scriptLiteral(const T& v) {
    using xobs::script::Value;
    if constexpr (std::is_same_v<T, unsigned long>) {
        return Value::uint64(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return Value::logical(v);
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        return Value::text(v);
    } else if constexpr (std::is_enum_v<T>) {
        return xobs::script::enumeration(qorv::vd::command::ki::ScriptTypeName<T>::get(),
                                         static_cast<std::int32_t>(v));
    } else if constexpr (std::is_same_v<T, boost::optional<core::EventScope>>) {
        return v ? scriptLiteral(*v) : Value::empty();
    } else {
        return xobs::script::valueStructure(
            qorv::vd::command::ki::ScriptTypeName<T>::get(), v,
            &xobs::factory::Marshaler<xobs::factory::DataTypePolicy>::copier<T>);
    }
}

/// Whether a value a script read holds sample `v`.
template <class T>
bool scriptHolds(const xobs::script::Value& read, const T& v) {
    if constexpr (std::is_same_v<T, unsigned long>) {
        return read.toUInt64() == v;
    } else if constexpr (std::is_same_v<T, bool>) {
        return read.toBool() == v;
    } else if constexpr (std::is_same_v<T, std::u16string>) {
        return read.toText() == v;
    } else if constexpr (std::is_enum_v<T>) {
        const hqArray* values = omGetUnderlyingArray(read.get());
        return hqIsClass(read.get(), qorv::vd::command::ki::ScriptTypeName<T>::get()) &&
               read.elementCount() == 1 && values &&
               static_cast<std::int32_t>(values->words()[0]) == static_cast<std::int32_t>(v);
    } else if constexpr (std::is_same_v<T, boost::optional<core::EventScope>>) {
        if (v) return scriptHolds(read, *v);
        return omIsXOBS(read.get()) && hqIsClass(read.get(), "qorv.vd.core.EventScope") &&
               read.elementCount() == 0;
    } else {
        const xobs::XOBInterface* host = read.object();
        const void* held = host ? host->getBoundObject(xobs::internal::makeInterned(
                                      qorv::vd::command::ki::ScriptTypeName<T>::get()))
                                : nullptr;
        return held && *static_cast<const T*>(held) == v;
    }
}

/// One scripting property, reached through its accessor functions only.
struct ScriptCase {
    std::string label;  // "AutoGroup.numGroups"
    std::string kind;   // the table's kind
    std::string property;
    bool writable = false;
    /// The dotted name of the property's class.
    std::function<std::string()> dotted;
    /// Sample n as a script literal, and whether a value read holds sample n.
    std::function<xobs::script::Value(int)> literal;
    std::function<bool(const xobs::script::Value&, int)> literalHolds;
    std::function<ModelElement(const Model&)> create;
    std::function<ModelElement(const Model&)> createProxy;
    /// scriptGet answers sample n.
    std::function<bool(const ModelElement&, int)> reads;
    /// scriptSet with sample n.
    std::function<void(const ModelElement&, int)> write;
    /// For the text kinds: scriptSet and scriptGet with a text.
    std::function<void(const ModelElement&, const std::u16string&)> writeText;
    std::function<std::u16string(const ModelElement&)> readText;
    /// For the collections: what scriptGet answers.
    std::function<const void*(const ModelElement&)> readCollection;
};

template <class X, class T, T (*Get)(X*), void (*Set)(X*, T), bool Writable>
ScriptCase scriptCase(const char* label, const char* property, const char* kind) {
    ScriptCase c;
    c.label = label;
    c.kind = kind;
    c.property = property;
    c.writable = Writable;
    c.dotted = [] { return X::metaClass().getImpl()->getScriptingClassName(); };
    c.create = [](const Model& m) -> ModelElement {
        return X::create(m, rz::zero::ElementImpl::generateNewUuid());
    };
    c.createProxy = [](const Model& m) -> ModelElement { return proxyOf<X>(m); };
    if constexpr (std::is_pointer_v<T>) {
        c.readCollection = [](const ModelElement& e) -> const void* {
            X x(e);
            return Get(&x);
        };
    } else {
        const std::string k = kind;
        c.literal = [k](int n) { return scriptLiteral(Samples<T>::get(k, n)); };
        c.literalHolds = [k](const xobs::script::Value& v, int n) {
            return scriptHolds(v, Samples<T>::get(k, n));
        };
        c.reads = [k](const ModelElement& e, int n) {
            X x(e);
            return Get(&x) == Samples<T>::get(k, n);
        };
        if constexpr (Writable) {
            c.write = [k](const ModelElement& e, int n) {
                X x(e);
                Set(&x, Samples<T>::get(k, n));
            };
        }
        if constexpr (Writable && std::is_same_v<T, std::u16string>) {
            c.writeText = [](const ModelElement& e, const std::u16string& text) {
                X x(e);
                Set(&x, text);
            };
        }
        if constexpr (std::is_same_v<T, std::u16string>) {
            c.readText = [](const ModelElement& e) {
                X x(e);
                return Get(&x);
            };
        }
    }
    return c;
}

/// Every scripting property of the package, in definition order.
inline const std::vector<ScriptCase>& scriptCases() {
    static const std::vector<ScriptCase> cases = [] {
        std::vector<ScriptCase> v;
        v.reserve(qorv::vd::command::ki::AllScriptProperties::size);
        qorv::vd::command::ki::AllScriptProperties::forEach([&v](auto property) {
            using P = typename decltype(property)::type;
            using X = typename P::Class;
            const std::string label = std::string(X::Row::scopedName) + "." + P::name;
            v.push_back(scriptCase<X, typename P::Value, P::get, P::set, P::writable>(label.c_str(), P::name,
                                                                                      P::kind));
        });
        return v;
    }();
    return cases;
}

/// The cases whose kind is one of `kinds`.
inline std::vector<ScriptCase> casesOfKind(std::initializer_list<const char*> kinds) {
    std::vector<ScriptCase> out;
    for (const ScriptCase& c : scriptCases())
        for (const char* k : kinds)
            if (c.kind == k) out.push_back(c);
    return out;
}

inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.label; }

/// Test names from the case labels ("qorv::vd::command::AutoGroup.numGroups" ->
/// "AutoGroup_numGroups").
inline std::string caseName(const ::testing::TestParamInfo<ScriptCase>& info) {
    std::string label = info.param.label;
    auto colon = label.rfind("::");
    if (colon != std::string::npos) label = label.substr(colon + 2);
    for (char& ch : label)
        if (ch == '.') ch = '_';
    return label;
}

}  // namespace scripttest
