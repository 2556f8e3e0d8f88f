// What the query term tests share: one case per own property of every class,
// built from the package's property list, that tells whether the class has a
// static term and a terms-object member for it and, where it has, makes
// constraints from both and reads the typed field for a plain loop; and the
// list of every static term of the package as addresses.
#pragma once

#include "Support.hpp"
#include "commands/detail/QueryTerms.hpp"
#include "rz/Query.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cmdtest {

namespace q = rz::zero::query;
using q::AbstractQuery;
using q::Constraint;
using q::SearchClassMatchMode;
constexpr auto EXACT = SearchClassMatchMode::EXACT;
constexpr auto WITH_SUBCLASSES = SearchClassMatchMode::WITH_SUBCLASSES;

/// Value type, attachment and optional flag of a value term.
template <class Term>
struct TermTraits;
template <class T, class A, bool B>
struct TermTraits<q::ConstrainableWithAttachment<T, A, B, void>> {
    using Value = T;
    using Attachment = A;
    static constexpr bool optional = B;
};

template <class F>
struct Unoptional {
    using type = F;
};
template <class F>
struct Unoptional<boost::optional<F>> {
    using type = F;
};

/// The value type of a term as the word the term tables use.
template <class T>
const char* valueWord() {
    if constexpr (std::is_same_v<T, unsigned long>)
        return "unsigned long";
    else if constexpr (std::is_same_v<T, boost::uuids::uuid>)
        return "uuid";
    else if constexpr (std::is_same_v<T, std::u16string>)
        return "string";
    else if constexpr (std::is_same_v<T, bool>)
        return "bool";
    else if constexpr (std::is_same_v<T, core::ConnectionSpec>)
        return "ConnectionSpec";
    else if constexpr (std::is_same_v<T, core::EventScope>)
        return "EventScope";
    else if constexpr (std::is_same_v<T, diagram::editor::command::CommandSource>)
        return "CommandSource";
    else
        return "?";
}

/// How a test makes a class's terms object.
enum class Form { Pair, ClassExact, ClassWithSubclasses };

/// Where a member term lies in its terms object, and what it holds.
struct MemberLayout {
    std::ptrdiff_t offset = 0;
    std::size_t size = 0;
    Property property;
    bool ownerIsTheTermsObject = false;
};

/// One own property of a class and its query terms.
struct TermCase {
    std::string label;      // "qorv::vd::command::AutoGroup.numGroups"
    std::string className;  // "AutoGroup"
    std::string name;
    std::string kind;
    std::uint64_t index = 0;
    bool hasStatic = false;
    bool hasMember = false;
    bool relation = false;
    std::function<Class()> metaClass;
    std::function<Property()> property;  // the schema's, found by name
    std::function<MemberLayout(AbstractQuery&)> layout;

    // Value terms only (hasStatic and not relation):
    std::string valueWord;        // the static term's value type
    bool optional = false;        // the static term's flag
    bool typesAgree = false;      // the member term has the static term's value type and flag
    bool attachmentsAre = false;  // MetaclassAttachment<X> and InstanceAttachment
    std::function<const void*()> staticTerm;
    std::function<Property()> staticProperty;
    /// A constraint with sample n: equal to it (for an optional and n == 0:
    /// absent), or (differs) different from it.
    std::function<Constraint(int n, bool differs)> classConstraint;
    std::function<Constraint(AbstractQuery&, Form, int n, bool differs)> memberConstraint;
    std::function<ModelElement(const Model&)> create;
    std::function<void(const ModelElement&, int)> set;
    std::function<bool(const ModelElement&, int)> holds;
};

inline void PrintTo(const TermCase& c, std::ostream* os) { *os << c.label; }

template <class X>
typename X::Constrainables makeTermsObject(AbstractQuery& query, Form form) {
    switch (form) {
        case Form::Pair:
            return typename X::Constrainables(vc::detail::QueryAndMode(query, EXACT));
        case Form::ClassExact:
            return typename X::Constrainables(query, X::metaClass(), EXACT);
        default:
            return typename X::Constrainables(query, X::metaClass(), WITH_SUBCLASSES);
    }
}

/// The term's value for sample n (an optional's sample engaged).
template <class Field>
typename Unoptional<Field>::type termValue(int n) {
    if constexpr (std::is_same_v<Field, typename Unoptional<Field>::type>)
        return sample<Field>(n);
    else
        return *sample<Field>(n);
}

template <class Field, class Term>
Constraint constraintOf(const Term& term, int n, bool differs) {
    if constexpr (TermTraits<Term>::optional) {
        if (n == 0) return term.isAbsent();
    }
    return differs ? term != termValue<Field>(n) : term == termValue<Field>(n);
}

/// A case of X's property `name` from the static term function F (answering
/// the term's address when called, nullptr_t when X has none) and the member
/// pointer M (nullptr_t when X's terms object has none).
template <class X, class Field, auto Setter, auto Getter, class F, class M>
TermCase termCase(const std::string& label, const char* name, const char* kind, std::uint64_t index,
                  F staticTerm, M member) {
    using S = std::invoke_result_t<F>;
    TermCase c;
    c.label = label;
    c.className = ClassName<X>::value;
    c.name = name;
    c.kind = kind;
    c.index = index;
    c.hasStatic = !std::is_null_pointer_v<S>;
    c.hasMember = !std::is_null_pointer_v<M>;
    c.metaClass = [] { return X::metaClass(); };
    c.property = [name] { return ownProperty(X::metaClass(), name); };
    if constexpr (!std::is_null_pointer_v<M>) {
        c.layout = [member](AbstractQuery& query) {
            const auto terms = makeTermsObject<X>(query, Form::Pair);
            MemberLayout l;
            l.offset =
                reinterpret_cast<const char*>(&(terms.*member)) - reinterpret_cast<const char*>(&terms);
            l.size = sizeof(terms.*member);
            l.property = (terms.*member).getProperty();
            if constexpr (requires { (terms.*member).getAttachment().getOwner(); })
                l.ownerIsTheTermsObject = (terms.*member).getAttachment().getOwner() ==
                                          static_cast<const ModelElement::Constrainables*>(&terms);
            return l;
        };
    }
    if constexpr (!std::is_null_pointer_v<S>) {
        using Static = std::remove_cvref_t<std::remove_pointer_t<S>>;
        c.staticTerm = [staticTerm] { return static_cast<const void*>(staticTerm()); };
        c.staticProperty = [staticTerm] { return staticTerm()->getProperty(); };
        if constexpr (requires { typename TermTraits<Static>::Value; }) {
            using Member = std::remove_cvref_t<decltype(std::declval<typename X::Constrainables&>().*member)>;
            using T = typename TermTraits<Static>::Value;
            c.valueWord = valueWord<T>();
            c.optional = TermTraits<Static>::optional;
            c.typesAgree = std::is_same_v<T, typename TermTraits<Member>::Value> &&
                           TermTraits<Static>::optional == TermTraits<Member>::optional &&
                           std::is_same_v<T, typename Unoptional<Field>::type>;
            c.attachmentsAre =
                std::is_same_v<typename TermTraits<Static>::Attachment, q::MetaclassAttachment<X>> &&
                std::is_same_v<typename TermTraits<Member>::Attachment, q::InstanceAttachment>;
            c.classConstraint = [staticTerm](int n, bool differs) {
                return constraintOf<Field>(*staticTerm(), n, differs);
            };
            c.memberConstraint = [member](AbstractQuery& query, Form form, int n, bool differs) {
                // The constraint outlives the terms object that made it.
                const auto terms = makeTermsObject<X>(query, form);
                return constraintOf<Field>(terms.*member, n, differs);
            };
            c.create = [](const Model& m) -> ModelElement {
                return X::create(m, rz::zero::ElementImpl::generateNewUuid());
            };
            c.set = [](const ModelElement& e, int n) { (X(e).getImpl()->*Setter)(sample<Field>(n)); };
            c.holds = [](const ModelElement& e, int n) {
                return Field((X(e).getImpl()->*Getter)()) == sample<Field>(n);
            };
        } else {
            c.relation = true;
        }
    }
    return c;
}

// The static term of property P (called lazily) and the member term of X's
// terms object, or nullptr where the class's row has none.
template <class P>
auto staticTermOf() {
    if constexpr (requires { P::term; })
        return [] { return &P::term(); };
    else if constexpr (requires { P::relationTerm; })
        return [] { return &P::relationTerm(); };
    else
        return [] { return nullptr; };
}
template <class P>
auto memberTermOf() {
    if constexpr (requires { P::memberTerm; })
        return P::memberTerm;
    else
        return nullptr;
}

/// Every own property of the package, in class and schema order.
inline const std::vector<TermCase>& termCases() {
    static const std::vector<TermCase> cases = [] {
        std::vector<TermCase> out;
        forEachProperty([&](auto cls, auto prop) {
            using X = typename decltype(cls)::type;
            using P = typename decltype(prop)::type;
            const std::string label = propertyLabel<X, P>();
            if constexpr (P::multi)
                out.push_back(termCase<X, void, nullptr, nullptr>(label, P::name, P::kind, P::index,
                                                                  staticTermOf<P>(), memberTermOf<P>()));
            else
                out.push_back(termCase<X, typename P::Value, P::set, P::get>(
                    label, P::name, P::kind, P::index, staticTermOf<P>(), memberTermOf<P>()));
        });
        return out;
    }();
    return cases;
}

/// The cases of value terms.
inline std::vector<TermCase> valueTermCases() {
    std::vector<TermCase> out;
    for (const TermCase& c : termCases())
        if (c.hasStatic && !c.relation) out.push_back(c);
    return out;
}

/// One static term: its label and a function answering its address (the first
/// call builds it).
struct StaticTerm {
    std::string label;
    std::function<const void*()> address;
};

/// Every static term of the package: the three base terms of each class, then
/// the class's own, class by class.
inline std::vector<StaticTerm> allStaticTerms() {
    std::vector<StaticTerm> out;
    auto base = [&out](const char* cls, auto tag) {
        using X = typename decltype(tag)::type;
        out.push_back({std::string(cls) + ".commandSource",
                       [] { return static_cast<const void*>(&X::commandSource()); }});
        out.push_back(
            {std::string(cls) + ".description", [] { return static_cast<const void*>(&X::description()); }});
        out.push_back({std::string(cls) + ".delta", [] { return static_cast<const void*>(&X::delta()); }});
    };
    vc::AllClasses::forEach([&](auto cls) { base(decltype(cls)::type::Row::name, cls); });
    for (const TermCase& c : termCases()) {
        if (!c.hasStatic) continue;
        if (c.relation) {
            out.push_back(
                {c.label, [] { return static_cast<const void*>(&vc::CompositeCommand::commands()); }});
            continue;
        }
        out.push_back({c.label, c.staticTerm});
    }
    return out;
}

/// The elements a query finds, as implementations in address order.
inline std::vector<const ModelElement::Impl*> found(const AbstractQuery& query) {
    std::vector<const ModelElement::Impl*> out;
    for (const ModelElement& e : query.execute()) out.push_back(e.getImpl());
    std::sort(out.begin(), out.end());
    return out;
}

/// The valid elements of `model` for which `pred` holds, the same way.
template <class Pred>
std::vector<const ModelElement::Impl*> loop(const Model& model, Pred pred) {
    std::vector<const ModelElement::Impl*> out;
    for (const ModelElement& e : model.getImpl()->elements())
        if (e && pred(e)) out.push_back(e.getImpl());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace cmdtest
