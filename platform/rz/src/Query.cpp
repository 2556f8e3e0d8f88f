/*
 * Finds a model's elements by class and constraints, and reads the elements a relation holds.
 * execute tests each element with matches, which checks validity and class before running
 * constraints; relationValues returns a list of its own rather than the live collection.
 */
#include "rz/Query.hpp"

namespace rz::zero::query {

// EXACT refuses instances of subclasses, which the other branch accepts through conformsTo. An
// empty class on either side matches nothing.
bool classMatches(const meta::Class& cls, const meta::Class& searchClass, SearchClassMatchMode mode) {
    if (!cls.getImpl() || !searchClass.getImpl()) return false;
    return mode == SearchClassMatchMode::EXACT ? cls == searchClass
                                               : cls.getImpl()->conformsTo(meta::Type(searchClass));
}

bool AbstractQuery::matches(const ModelElement::Impl& e) const {
    if (!e.isValid() || !m_class || !classMatches(e.getMetaClass(), m_class, m_mode)) return false;
    // Constraints are joined by "and": the first false one ends the test, and an empty list
    // accepts the element.
    for (const Constraint& c : m_constraints)
        if (!c(e)) return false;
    return true;
}

std::vector<ModelElement> AbstractQuery::execute() const {
    std::vector<ModelElement> out;
    // Without a model the result is empty, not an error.
    if (!m_model) return out;
    for (const ModelElement& e : m_model.getImpl()->elements())
        if (matches(*e.getImpl())) out.push_back(e);
    return out;
}

}  // namespace rz::zero::query

#include "rz/ReferenceCollection.hpp"

namespace rz::zero::query {

std::vector<ModelElement> relationValues(const ModelElement::Impl& e, const meta::Property& p) {
    using Tag = ModelElement::Impl::ReflectionPrivateTag;
    Value v = e.getPropertyValue(p, Tag::PUBLIC_ACCESS);
    // A multi-valued property's value refers to the live collection; any other
    // value's payload is a boxed single value, which holds no elements.
    if (!v.getMeta().isCollection()) return {};
    auto* collection = static_cast<AbstractOwnedCollection*>(v.getPayload());
    auto* references = dynamic_cast<ReferenceCollection*>(collection);
    return references ? references->getAllValuesAndProxies() : std::vector<ModelElement>();
}

}  // namespace rz::zero::query
