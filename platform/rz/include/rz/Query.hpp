// Queries: find the elements of a model that are of a class (exactly, or with
// its subclasses) and meet constraints on their properties. A constraint is made
// from a query term, which names one property and carries its value type;
// evaluation reads the elements through their reflective interface.
#pragma once

#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/optional.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace rz::zero::query {

enum class SearchClassMatchMode : std::int32_t { EXACT = 0, WITH_SUBCLASSES = 1 };

/// Whether an element of class `cls` is of `searchClass` under `mode`: that
/// class itself or, with subclasses, any class conforming to it.
bool classMatches(const meta::Class& cls, const meta::Class& searchClass, SearchClassMatchMode mode);

/// A predicate over elements; constraints combine with && and ||.
class Constraint {
public:
    using Predicate = std::function<bool(const ModelElement::Impl&)>;
    explicit Constraint(Predicate p) : m_predicate(std::move(p)) {}
    bool operator()(const ModelElement::Impl& e) const { return m_predicate(e); }
    friend Constraint operator&&(Constraint a, Constraint b) {
        return Constraint(
            [a = std::move(a), b = std::move(b)](const ModelElement::Impl& e) { return a(e) && b(e); });
    }
    friend Constraint operator||(Constraint a, Constraint b) {
        return Constraint(
            [a = std::move(a), b = std::move(b)](const ModelElement::Impl& e) { return a(e) || b(e); });
    }
    friend Constraint operator!(Constraint a) {
        return Constraint([a = std::move(a)](const ModelElement::Impl& e) { return !a(e); });
    }

private:
    Predicate m_predicate;
};

/// A query over one model and one class. Constraints added with `where` must
/// all hold. Evaluation visits every element of the model once.
class AbstractQuery {
public:
    AbstractQuery(Model model, meta::Class cls, SearchClassMatchMode mode)
        : m_model(std::move(model)), m_class(std::move(cls)), m_mode(mode) {}
    AbstractQuery(const AbstractQuery&) = delete;
    AbstractQuery& operator=(const AbstractQuery&) = delete;

    AbstractQuery& where(Constraint c) {
        m_constraints.push_back(std::move(c));
        return *this;
    }
    /// The matching valid elements, in no particular order.
    std::vector<ModelElement> execute() const;
    /// Whether one element is of the query's class and meets every constraint.
    bool matches(const ModelElement::Impl& e) const;

    const Model& getModel() const noexcept { return m_model; }
    const meta::Class& getSearchClass() const noexcept { return m_class; }
    SearchClassMatchMode getMatchMode() const noexcept { return m_mode; }

private:
    Model m_model;
    meta::Class m_class;
    SearchClassMatchMode m_mode;
    std::vector<Constraint> m_constraints;
};

}  // namespace rz::zero::query

namespace rz::zero {

/// The query attachments of one class for one query: derived classes add one
/// term per queryable property.
class ModelElement::Constrainables {
public:
    Constrainables(query::AbstractQuery& q, const meta::Class& cls, query::SearchClassMatchMode mode)
        : m_query(&q), m_class(cls), m_mode(mode) {}
    query::AbstractQuery& getQuery() const noexcept { return *m_query; }
    const meta::Class& getSearchClass() const noexcept { return m_class; }
    query::SearchClassMatchMode getMatchMode() const noexcept { return m_mode; }

private:
    query::AbstractQuery* m_query;
    meta::Class m_class;
    query::SearchClassMatchMode m_mode;
};

}  // namespace rz::zero

namespace rz::zero::query {

/// Attachment of a term to one query's attachments object. A class's terms
/// name properties of that class, so they hold only for elements of the class
/// (under the match mode) the attachments object was made for: in a query of
/// a superclass the other elements lack the property. The class and mode are
/// copied, because constraints made from the terms may outlive the object.
class InstanceAttachment {
public:
    /// No attachments object: the term adds no class test of its own.
    InstanceAttachment() = default;
    explicit InstanceAttachment(const ModelElement::Constrainables& owner)
        : m_owner(&owner), m_class(owner.getSearchClass()), m_mode(owner.getMatchMode()) {}
    /// The object the attachment was made from (not owned; it may be gone).
    const ModelElement::Constrainables* getOwner() const noexcept { return m_owner; }
    bool admits(const ModelElement::Impl& e) const {
        return !m_class.getImpl() || classMatches(e.getMetaClass(), m_class, m_mode);
    }

private:
    const ModelElement::Constrainables* m_owner = nullptr;
    meta::Class m_class;
    SearchClassMatchMode m_mode = SearchClassMatchMode::WITH_SUBCLASSES;
};

/// Attachment of a process-wide term to the element class X.
template <class X>
class MetaclassAttachment {
public:
    /// Class terms hold only for elements of X or its subclasses.
    bool admits(const ModelElement::Impl& e) const {
        return classMatches(e.getMetaClass(), X::metaClass(), SearchClassMatchMode::WITH_SUBCLASSES);
    }
};

/// The elements a multi-valued reference property of `e` holds, proxies
/// included; none when the property's value is not a reference collection.
std::vector<ModelElement> relationValues(const ModelElement::Impl& e, const meta::Property& p);

namespace detail {

/// Reads a single value of type T from a boxed property value. Enumerations
/// travel boxed as unsigned 64-bit integers (their value widened with its
/// sign), so the low bits are the enumeration's value.
template <class T>
T unbox(const Value& v) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<T>(static_cast<std::underlying_type_t<T>>(v.getValue<std::uint64_t>()));
    else
        return v.getValue<T>();
}

/// Value of `p` on `e`, or none when the element has none.
/// Whether elements of `e`'s class have the property at all: a term holds for
/// no element whose class lacks its property, rather than asking it.
inline bool carries(const ModelElement::Impl& e, const meta::Property& p) {
    if (!p) return false;
    const meta::StructuredType owner = p.getImpl()->getOwningType();
    return !owner.getImpl() || e.getMetaClass().getImpl()->conformsTo(meta::Type(owner));
}

template <class T>
boost::optional<T> read(const ModelElement::Impl& e, const meta::Property& p) {
    using Tag = ModelElement::Impl::ReflectionPrivateTag;
    if (!p || !e.hasPropertyValue(p, Tag::PUBLIC_ACCESS)) return boost::none;
    return unbox<T>(e.getPropertyValue(p, Tag::PUBLIC_ACCESS));
}

}  // namespace detail

/// A query term: a property of value type T under attachment A; B marks an
/// optional property, whose absence can be asked for.
template <class T, class A, bool B>
class AbstractConstrainable {
public:
    AbstractConstrainable(A attachment, meta::Property property)
        : m_attachment(std::move(attachment)), m_property(std::move(property)) {}
    AbstractConstrainable(const AbstractConstrainable&) = delete;
    AbstractConstrainable& operator=(const AbstractConstrainable&) = delete;
    virtual ~AbstractConstrainable() = default;

    static constexpr bool isOptional = B;
    const A& getAttachment() const noexcept { return m_attachment; }
    const meta::Property& getProperty() const noexcept { return m_property; }

    /// Holds where the property has a value equal to `value`.
    Constraint operator==(const T& value) const {
        return make([value](const boost::optional<T>& v) { return v && *v == value; });
    }
    /// Holds where the property has no value equal to `value`: an absent value
    /// differs from every value. Like every term, it holds only for the
    /// elements its attachment admits (a negated == holds for all others too).
    Constraint operator!=(const T& value) const {
        return make([value](const boost::optional<T>& v) { return !v || !(*v == value); });
    }
    /// Holds where `pred` holds of the property's value.
    Constraint satisfies(std::function<bool(const T&)> pred) const {
        return make([pred = std::move(pred)](const boost::optional<T>& v) { return v && pred(*v); });
    }
    /// Holds where the optional property has no value.
    Constraint isAbsent() const requires B {
        return make([](const boost::optional<T>& v) { return !v; });
    }

private:
    template <class F>
    Constraint make(F f) const {
        return Constraint([attachment = m_attachment, property = m_property, f](const ModelElement::Impl& e) {
            return attachment.admits(e) && detail::carries(e, property) && f(detail::read<T>(e, property));
        });
    }

    A m_attachment;
    meta::Property m_property;
};

template <class T, class A, bool B, class = void>
class ConstrainableWithAttachment : public AbstractConstrainable<T, A, B> {
public:
    using AbstractConstrainable<T, A, B>::AbstractConstrainable;
    explicit ConstrainableWithAttachment(meta::Property property) requires std::is_default_constructible_v<A>
        : AbstractConstrainable<T, A, B>(A(), std::move(property)) {}
};

/// A term over a multi-valued reference property whose values are elements of X.
template <class X, class A>
class ConstrainableRelationWithAttachment {
public:
    ConstrainableRelationWithAttachment(A attachment, meta::Property property)
        : m_attachment(std::move(attachment)), m_property(std::move(property)) {}
    explicit ConstrainableRelationWithAttachment(
        meta::Property property) requires std::is_default_constructible_v<A>
        : m_property(std::move(property)) {}
    ConstrainableRelationWithAttachment(const ConstrainableRelationWithAttachment&) = delete;
    ConstrainableRelationWithAttachment& operator=(const ConstrainableRelationWithAttachment&) = delete;
    virtual ~ConstrainableRelationWithAttachment() = default;

    const meta::Property& getProperty() const noexcept { return m_property; }

    /// Holds where the property's collection holds `element` (by identity).
    /// The constraint keeps a reference to the element: an element made after
    /// this one died could otherwise take its address and match in its place.
    Constraint contains(const X& element) const {
        return Constraint([attachment = m_attachment, property = m_property,
                           target = ModelElement(element)](const ModelElement::Impl& e) {
            if (!target.getImpl() || !attachment.admits(e) || !detail::carries(e, property)) return false;
            for (const ModelElement& held : relationValues(e, property))
                if (held.getImpl() == target.getImpl()) return true;
            return false;
        });
    }
    /// Holds where the property's collection is empty.
    Constraint isEmpty() const {
        return Constraint([attachment = m_attachment, property = m_property](const ModelElement::Impl& e) {
            return attachment.admits(e) && detail::carries(e, property) &&
                   relationValues(e, property).empty();
        });
    }

private:
    A m_attachment;
    meta::Property m_property;
};

}  // namespace rz::zero::query
