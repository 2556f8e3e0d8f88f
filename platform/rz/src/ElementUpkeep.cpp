// The element's side of reference upkeep: the raw collection operations that
// skip it, and the operations an owner calls to keep the other side of a
// reference in step.
#include "rz/ModelElement.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/meta/Meta.hpp"

namespace rz::zero {

void ModelElement::Impl::_basicAdd(ReferenceCollection* collection, const ModelElement& element) {
    collection->basicAdd(element);
}

void ModelElement::Impl::_basicRemove(ReferenceCollection* collection, const ModelElement& element) {
    collection->basicRemove(element);
}

void ModelElement::Impl::_basicClear(ReferenceCollection* collection) { collection->basicClear(); }

void ModelElement::Impl::_basicCopyValues(ReferenceCollection* target, const ReferenceCollection* source) {
    if (source)
        target->basicCopyValues(*source);
    else
        target->basicClear();
}

void ModelElement::Impl::_inverseAddThis(const ModelElement& element, const meta::Property& opposite, bool) {
    // The element's own class knows how its end holds the owner.
    if (Impl* e = element.getImpl()) e->inverseAdd(self(), opposite);
}

bool ModelElement::Impl::_inverseContainsThis(const ModelElement& element, const meta::Property& opposite) const {
    const Impl* e = element.getImpl();
    if (!e || !opposite.getImpl()) return false;
    Value value = e->getPropertyValue(opposite, ReflectionPrivateTag::PUBLIC_ACCESS);
    if (value.getMeta().isCollection()) {
        // A multi-valued end answers its live collection.
        auto* owned = static_cast<AbstractOwnedCollection*>(value.getPayload());
        auto* collection = dynamic_cast<ReferenceCollection*>(owned);
        if (!collection) return false;
        for (const ModelElement& held : collection->getAllValuesAndProxies())
            if (held.getImpl() == this) return true;
        return false;
    }
    // A single-valued end holds an element handle, typed by a class.
    if (!value.getPayload() || !dynamic_cast<meta::Class::Impl*>(value.getType().getImpl())) return false;
    return static_cast<const ModelElement*>(value.getPayload())->getImpl() == this;
}

void ModelElement::Impl::_setContainedByThis(const ModelElement& element, const meta::Property& property) {
    if (Impl* e = element.getImpl()) e->basicSetContainer(this, property, NO_INDEX);
}

}  // namespace rz::zero
