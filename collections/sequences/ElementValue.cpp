/*
 * Decides whether a boxed value may be read as an element handle, from its count and its type's
 * class.
 */
#include "collections/sequences/ElementValue.hpp"

#include "rz/meta/Meta.hpp"
#include "schema/errors/Messages.hpp"

namespace rz::zero {

template <>
void Value::checkCompatible<ModelElement>() const {
    const meta::Type::Impl* type = m_meta.getType().getImpl();
    bool compatible = false;
    // A collection value stands for a whole sequence, never for one element.
    if (!m_meta.isCollection() && m_meta.getCount() <= static_cast<std::uint32_t>(ValueFlags::Single)) {
        // dynamic_cast yields null both for a missing type and for one that is no class, so either
        // leaves compatible false and reaches the report.
        meta::Class cls(dynamic_cast<meta::Class::Impl*>(const_cast<meta::Type::Impl*>(type)));
        if (cls) {
            const meta::Type elementClass = ModelElement::metaClass();
            compatible = cls.getImpl()->conformsTo(elementClass);
        }
    }
    if (!compatible)
        reportException(
            rz0::messages::CannotCastIncompatibleTypes(type ? type->getQualifiedName() : std::u16string()));
}

}  // namespace rz::zero
