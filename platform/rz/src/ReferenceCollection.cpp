#include "rz/ReferenceCollection.hpp"

#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/UuidText.hpp"
#include "rz/meta/Meta.hpp"

#include <algorithm>

namespace rz::zero {

// ---------------------------------------------------------------------------
// Type-erased interfaces.

GenericCollectionInterface::~GenericCollectionInterface() = default;

void GenericCollectionInterface::genericEnsureAt(const ModelElement& element, unsigned long) {
    genericAdd(element);
}

// ---------------------------------------------------------------------------
// Reference collections.

ReferenceCollection::~ReferenceCollection() { delete m_genericInterface; }

void ReferenceCollection::copyContents(const AbstractOwnedCollection& other) {
    basicCopyValues(static_cast<const ReferenceCollection&>(other));
}

void ReferenceCollection::genericAdd(const ModelElement& element) { m_genericInterface->genericAdd(element); }

void ReferenceCollection::genericRemove(const ModelElement& element) {
    m_genericInterface->genericRemove(element);
}

std::vector<ModelElement> ReferenceCollection::getAllValuesAndProxies() const { return getAllValues(); }

bool ReferenceCollection::isComposite() const noexcept {
    return m_property.getImpl() && m_property.getImpl()->isContainment();
}

namespace {

/// The identity of the model an element lives in: for a proxy the one its
/// identity names, otherwise its own model's (empty for a detached element).
const std::u16string& modelIdentityOf(const ModelElement::Impl& e) {
    static const std::u16string none;
    if (const auto& id = e.getProxyId()) return id->elementId().modelId;
    const Model::Impl* model = e.getModelImpl();
    return model ? model->identity() : none;
}

/// The element of the model table that the proxy identity names, or empty.
ModelElement findTarget(const ProxyId& id, FindElementBehavior behavior) {
    Model model = Model::Impl::findByIdentity(id.elementId().modelId);
    if (!model) return ModelElement();
    // A text that is not exactly a UUID's names no element.
    const boost::optional<boost::uuids::uuid> uuid = parseUuidText(id.elementId().elementId);
    if (!uuid) return ModelElement();
    return model.getImpl()->findElement(*uuid, behavior);
}

}  // namespace

void ReferenceCollection::checkCompatibleModel(const ModelElement::Impl* element) const {
    if (!m_owner || !element) return;
    // The models alone decide: the property's cross-model flag is about the form
    // of proxy identities, which the element sets test, not about this.
    // Elements of one model (the usual case) need no text compared.
    const Model::Impl* model = m_owner->getModelImpl();
    if (model && model == element->getModelImpl() && !m_owner->isProxy() && !element->isProxy()) return;
    if (modelIdentityOf(*m_owner) != modelIdentityOf(*element))
        detail::raise("CannotCreateCrossModelAssociation");
}

ModelElement ReferenceCollection::resolveProxy(const ModelElement& element) const {
    const ModelElement::Impl* e = element.getImpl();
    if (!e || !e->isProxy()) return element;
    ModelElement target = findTarget(*e->getProxyId(), FindElementBehavior::Default);
    return target.getImpl() ? target : element;
}

ModelElement ReferenceCollection::peekResolveProxy(const ModelElement& element) const {
    const ModelElement::Impl* e = element.getImpl();
    if (!e || !e->isProxy()) return element;
    ModelElement target = findTarget(*e->getProxyId(), FindElementBehavior::ValidOnly);
    return target ? target : element;
}

}  // namespace rz::zero
