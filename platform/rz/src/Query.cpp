#include "rz/Query.hpp"

namespace rz::zero::query {

bool AbstractQuery::matches(const ModelElement::Impl& e) const {
    if (!e.isValid() || !m_class) return false;
    const meta::Class& cls = e.getMetaClass();
    const bool ofClass = m_mode == SearchClassMatchMode::EXACT ? cls == m_class
                                                               : cls.getImpl()->conformsTo(meta::Type(m_class));
    if (!ofClass) return false;
    for (const Constraint& c : m_constraints)
        if (!c(e)) return false;
    return true;
}

std::vector<ModelElement> AbstractQuery::execute() const {
    std::vector<ModelElement> out;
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
    // A multi-valued property's value refers to the live collection.
    auto* collection = static_cast<AbstractOwnedCollection*>(v.getPayload());
    auto* references = dynamic_cast<ReferenceCollection*>(collection);
    return references ? references->getAllValuesAndProxies() : std::vector<ModelElement>();
}

}  // namespace rz::zero::query
