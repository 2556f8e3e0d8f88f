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
