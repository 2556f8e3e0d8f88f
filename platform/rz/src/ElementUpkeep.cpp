// The element's side of reference upkeep: the raw collection operations that
// skip it, and the operations an owner calls to keep the other side of a
// reference in step.
#include "rz/Error.hpp"
#include "rz/Model.hpp"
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
    if (source) return target->basicCopyValues(*source);
    // Copying nothing empties the target, in the same bracket as a copy.
    AbstractOwnedCollection::Operation op(*target);
    target->basicClear();
    op.commit();
}

void ModelElement::Impl::_inverseAddThis(const ModelElement& element, const meta::Property& opposite, bool) {
    // The element's own class knows how its end holds the owner.
    if (Impl* e = element.getImpl()) e->inverseAdd(self(), opposite);
}

bool ModelElement::Impl::_inverseContainsThis(const ModelElement& element,
                                              const meta::Property& opposite) const {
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
    Impl* e = element.getImpl();
    if (!e) return;
    Model::Impl* model = e->getModelImpl();
    // Only a container that is still an element of the element's model has a
    // list (a detached element's may have gone with its model).
    auto liveContainerOf = [model](const Impl* of) -> Impl* {
        Impl* c = of->getContainer();
        return c && model && model->m_allElements.contains(c) ? c : nullptr;
    };
    // Containment is a tree: an element cannot come to contain itself or one of
    // its own containers, which would keep them alive and destroy them forever.
    std::size_t steps = 0;
    for (const Impl* c = this; c && steps <= (model ? model->m_allElements.size() : 0);
         c = liveContainerOf(c), ++steps)
        if (c == e) detail::raise("CyclicContainment", {e->identifier()});
    // An element has one container: it leaves the list of the one it had. Both
    // lists and its container are recorded, so a rollback or undo moves it back.
    Impl* old = e->getContainer();
    meta::Property::Impl* oldProperty = e->getContainingProperty();
    const bool live = old && liveContainerOf(e) == old;
    if (live && oldProperty && !(old == this && oldProperty == property.getImpl())) {
        const ModelElement keep = old->self();
        Value held =
            old->getPropertyValue(meta::Property(oldProperty), ReflectionPrivateTag::NO_PROXY_RESOLVE);
        // A single-valued containment end is its own class's to clear.
        if (held.getMeta().isCollection())
            if (auto* list = dynamic_cast<ReferenceCollection*>(
                    static_cast<AbstractOwnedCollection*>(held.getPayload())))
                list->basicRemove(element);
    }
    e->basicSetContainer(this, property, NO_INDEX);
}

}  // namespace rz::zero
