#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/uuid/uuid_io.hpp>

#include <algorithm>

namespace rz::zero {

using Tag = ModelElement::Impl::ReflectionPrivateTag;
const Tag Tag::PUBLIC_ACCESS;
const Tag Tag::NO_PROXY_RESOLVE;
const Tag Tag::IN_MEMORY_ONLY;

const meta::Class& ModelElement::metaClass() {
    return meta::MetaRegistry::getInstance()->modelElementClass();
}

// An empty model raises before its table is touched. The table holds raw pointers, so this
// insertion has to be matched by the erase in the destructor.
ModelElement::Impl::Impl(const Model& model, const boost::uuids::uuid& uuid)
    : m_uuid(uuid), m_model(model.getImpl()) {
    if (!model) detail::raise("CannotCreateWithoutModel");
    model.getImpl()->m_allElements.insert(this);
}

// Erasing the address here is what lets leaveContainer test a container pointer against
// m_allElements before following it.
ModelElement::Impl::~Impl() {
    markDeleting();
    if (m_model) m_model->m_allElements.erase(this);
}

Model ModelElement::Impl::getModel() const { return Model(m_model); }

Model::Impl* ModelElement::Impl::getModelImpl() const noexcept { return m_model; }

// Returns a reference in both cases, so a detached element needs an empty Model that outlives the
// call; the static one serves them all.
const Model& ModelElement::Impl::lentModel() const noexcept {
    static const Model none;
    return m_model ? m_model->lentHandle() : none;
}

void ModelElement::Impl::invalidate() { setValid(false); }

// An empty property raises with an empty name, because its implementation pointer can't be
// followed to fetch one.
bool ModelElement::Impl::hasPropertyValue(const meta::Property& p, const Tag&) const {
    detail::raise("NoSuchProperty", {p ? p.getImpl()->getName() : std::u16string()});
}

Value ModelElement::Impl::getPropertyValue(const meta::Property& p, const Tag&) const {
    detail::raise("NoSuchProperty", {p ? p.getImpl()->getName() : std::u16string()});
}

void ModelElement::Impl::setPropertyValue(const meta::Property& p, const Value&, const Tag&) {
    detail::raise("NoSuchProperty", {p ? p.getImpl()->getName() : std::u16string()});
}

// The UUID text is plain ASCII, so widening it character by character is exact.
std::u16string ModelElement::Impl::identifier() const {
    std::string s = boost::uuids::to_string(m_uuid);
    return std::u16string(s.begin(), s.end());
}

void ModelElement::Impl::doDestroy(bool recursive, bool /*notify*/) {
    // Leaving the container can drop the handle its list holds, so this one keeps the element
    // alive until the last step.
    ModelElement keep = self();
    if (recursive) destroyContents();
    leaveContainer();
    if (auto* model = getModelImpl()) model->elementDestroyed(*this);
    // Comes last because notifyModifying raises for an invalid element, so a change reported by an
    // earlier step would be refused.
    invalidate();
}

void ModelElement::Impl::leaveContainer() {
    Impl* container = m_container;
    if (!container) return;
    Model::Impl* model = getModelImpl();
    // Only a container that is still an element of the model has a list; one
    // that is no longer valid may not change, and its list is no longer read.
    const bool live = model && model->m_allElements.contains(container);
    // The order of the tests matters: live is established by address alone, and only then is the
    // container pointer followed.
    if (live && container->isValid() && m_containingProperty) {
        const ModelElement keepContainer = container->self();
        // Read without resolving proxies, so that taking an element out of a list doesn't look up
        // other elements.
        const Value held = container->getPropertyValue(meta::Property(m_containingProperty),
                                                       ReflectionPrivateTag::NO_PROXY_RESOLVE);
        // A single-valued containment end is its own class's to clear.
        if (held.getMeta().isCollection())
            if (auto* list = dynamic_cast<ReferenceCollection*>(
                    static_cast<AbstractOwnedCollection*>(held.getPayload())))
                list->basicRemove(self());
    }
    // Runs even if the container is gone or invalid, so the element doesn't keep a pointer to it.
    basicSetContainer(nullptr, meta::Property(), NO_INDEX);
}

void ModelElement::Impl::destroyContents() {
    // Each containment list is emptied before its elements go; proxies are only
    // dropped.
    const meta::Class& cls = getMetaClass();
    if (!cls.getImpl()) return;
    for (const meta::Property& p : cls.getImpl()->getAllProperties()) {
        if (!p.getImpl()->isContainment() || !p.getImpl()->isMultiValued()) continue;
        Value value = getPropertyValue(p, ReflectionPrivateTag::NO_PROXY_RESOLVE);
        auto* collection = dynamic_cast<ReferenceCollection*>(static_cast<AbstractOwnedCollection*>(
            value.getMeta().isCollection() ? value.getPayload() : nullptr));
        if (!collection || collection->empty()) continue;
        // The copy is needed because clearing empties the collection, and its handles keep the
        // elements alive meanwhile. With A, B and a proxy P in the list, all three leave it, but P
        // fails containedBy and is not destroyed; neither is an element that an earlier turn of
        // the loop already made invalid.
        const std::vector<ModelElement> held = collection->getAllValuesAndProxies();
        _basicClear(collection);
        for (const ModelElement& e : held)
            if (containedBy(e, *this)) e.getImpl()->destroyRecursively();
    }
}

void ModelElement::Impl::inverseAdd(const ModelElement&, const meta::Property&) {}
void ModelElement::Impl::inverseRemove(const ModelElement&, const meta::Property&) {}
bool ModelElement::Impl::inverseContainsProxyTo(const ModelElement&, const meta::Property&) const {
    return false;
}
void ModelElement::Impl::notifyDestroying() {}
void ModelElement::Impl::disassociateIncoming() {}
void ModelElement::Impl::convertReferencesToProxies(bool, boost::optional<ProxyId>&) {}
void ModelElement::Impl::basicDisassociateAll() {}
void ModelElement::Impl::convertToProxy(const meta::Property&, const ProxyId&, const ModelElement&) {}

ModelElement::Impl::Changes* ModelElement::Impl::createChanges() const { return nullptr; }
ModelElement::Impl::Storage* ModelElement::Impl::createStorage() const { return nullptr; }
void ModelElement::Impl::copyValue(Storage*, std::uint64_t) const {}
void ModelElement::Impl::copyStateFromStorage(Storage* storage) {
    // The container is the framework's state of every element: put back where
    // the transaction found it, without touching any collection (each
    // container's own storage restores its list).
    if (!storage || !storage->hasOldContainer()) return;
    // Both fields are written directly, not through basicSetContainer, which would report the
    // restoration to the model as a new change.
    m_container = storage->getOldContainer().getImpl();
    m_containingProperty = storage->getOldContainingProperty().getImpl();
}

// Compares each property's own index rather than using the position in the list; an unknown index
// gives an empty property.
meta::Property ModelElement::Impl::getPropertyByIndex(std::uint64_t index) const {
    for (const meta::Property& p : getMetaClass().getImpl()->getAllProperties())
        if (p.getImpl()->getIndex() == index) return p;
    return meta::Property();
}

// An identity already assigned wins over a computed one. Otherwise it is built from the model's
// identity, empty for a detached element, and the UUID text.
ProxyId ModelElement::Impl::getPersistentProxyId(bool crossModel) const {
    if (m_proxyId) return **m_proxyId;
    auto* model = getModelImpl();
    ElementId id{model ? model->identity() : std::u16string(), identifier()};
    return crossModel ? ProxyId(id, std::u16string(u"x")) : ProxyId(id);
}

// The model is told first, so didCreate runs on an element the model has already been told about.
void ModelElement::Impl::notifyCreated() {
    auto* model = getModelImpl();
    if (!model) detail::raise("CannotCreateWithoutModel");
    model->elementCreated(*this);
    didCreate();
}

void ModelElement::Impl::notifyModifying(std::uint64_t index) { notifyModifying(index, nullptr); }

// The one-argument form passes a null undo. A detached element gets just the validity check, as
// there is no model to tell.
void ModelElement::Impl::notifyModifying(std::uint64_t index, const CollectionUndo* undo) {
    auto* model = getModelImpl();
    // A rollback or undo restores elements before it makes them valid again.
    if (model && model->isRestoring()) return;
    refuseInvalid();
    if (model) model->elementModifying(*this, index, undo);
}

void ModelElement::Impl::refuseInvalid() const {
    if (!isValid()) detail::raise(detail::kInvalidElement, {identifier()});
}

// Container identity is compared by address. Null, proxy and invalid elements give false whatever
// their container pointer says.
bool ModelElement::Impl::containedBy(const ModelElement& element, const Impl& container) noexcept {
    const Impl* e = element.getImpl();
    return e && !e->isProxy() && e->isValid() && e->getContainer() == &container;
}

void ModelElement::Impl::destroy() { destroyAtOnce(false); }

void ModelElement::Impl::destroyRecursively(bool, bool, bool) { destroyAtOnce(true); }

void ModelElement::Impl::destroyAtOnce(bool recursive) {
    refuseInvalid();
    // Declared before the transaction and so released after it: if a step raises, the element is
    // still held while the inner transaction unwinds.
    const ModelElement keep = self();
    // A destruction is refused outside a transaction before it starts, and runs
    // in a transaction of its own inside the caller's, so that one that fails
    // half-way (what it contains destroyed, its own removal refused) is undone
    // whole.
    boost::optional<Transaction> whole;
    if (Model::Impl* model = getModelImpl(); model && !model->isRestoring()) {
        if (!model->inTransaction()) detail::raise("NoTransaction");
        whole.emplace(model->beginTransaction(false));
    }
    aboutToDestroy();
    notifyDestroying();
    doDestroy(recursive, true);
    // Not reached when a step above raises, which leaves the inner transaction uncommitted.
    if (whole) whole->commit();
}

// Changes just this element's side of the link; the container's list is the caller's task, and the
// index is ignored. Setting the same container and property again reports nothing.
void ModelElement::Impl::basicSetContainer(Impl* container, const meta::Property& property, std::uint64_t) {
    if (container == m_container && property.getImpl() == m_containingProperty) return;
    // Has to precede the assignments, so that the model can still read the old container.
    if (auto* model = getModelImpl()) model->elementContainerChanging(*this);
    m_container = container;
    m_containingProperty = property.getImpl();
}

ChangedBits::ChangedBits(std::uint64_t count) : m_count(count) {
    if (const std::size_t n = moreWords()) m_more.reset(new std::uint64_t[n]());
}

ChangedBits::ChangedBits(const ChangedBits& o) : m_bits(o.m_bits), m_count(o.m_count) {
    if (const std::size_t n = moreWords()) {
        m_more.reset(new std::uint64_t[n]);
        std::copy(o.m_more.get(), o.m_more.get() + n, m_more.get());
    }
}

ChangedBits& ChangedBits::operator=(const ChangedBits& o) {
    ChangedBits copy(o);
    return *this = std::move(copy);
}

void ChangedBits::clear() noexcept {
    m_bits = 0;
    std::fill(m_more.get(), m_more.get() + moreWords(), std::uint64_t{0});
}

const boost::optional<ProxyId>& ModelElement::Impl::noProxyId() noexcept {
    static const boost::optional<ProxyId> none;
    return none;
}

// Takes the highest index, not a count: a highest index of 4 needs five bits, 0 to 4. Storage
// below is given the count itself.
ModelElement::Impl::Changes::Changes(const boost::uuids::uuid& uuid, const Model&, const meta::Class&,
                                     std::uint64_t highestIndex)
    : m_uuid(uuid), m_changed(highestIndex + 1) {}
ModelElement::Impl::Changes::~Changes() = default;

ModelElement::Impl::Storage::Storage(const boost::uuids::uuid& uuid, const Model&, const meta::Class& cls,
                                     std::uint64_t propertyCount)
    : m_uuid(uuid), m_class(cls.getImpl()), m_changed(propertyCount) {}

meta::Class ModelElement::Impl::Storage::getMetaClass() const noexcept { return meta::Class(m_class); }
ModelElement::Impl::Storage::~Storage() = default;

void ModelElement::Impl::Storage::setOldContainer(const ModelElement& container,
                                                  const meta::Property& property) {
    m_oldContainer = container;
    m_oldContainingProperty = property;
    // A separate flag is needed because an empty old container is a valid record: it means the
    // element had none, not that nothing was recorded.
    m_containerRecorded = true;
}

void ModelElement::Impl::Storage::revertUnchanged(ModelElement::Impl*) {}

Value ModelElement::Impl::Storage::getOldValue(const meta::Property& p, const Tag&) const {
    detail::raise("NoSuchProperty", {p ? p.getImpl()->getName() : std::u16string()});
}

}  // namespace rz::zero

#include "rz/Builder.hpp"

namespace rz::zero {

ModelElement::Builder::Builder(const Model& model, std::size_t propertyCount)
    : m_model(model), m_wasSet(propertyCount) {}

ModelElement::Builder::~Builder() = default;

// The reference is to the builder's own handle, so a later setModel shows through it.
const Model& ModelElement::Builder::getModel() const noexcept { return m_model; }

void ModelElement::Builder::setModel(const Model& model) { m_model = model; }

}  // namespace rz::zero
