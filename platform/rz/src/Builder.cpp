// Builders and the builder orchestrator.
#include "rz/Builder.hpp"

#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/UuidText.hpp"
#include "rz/meta/Meta.hpp"

#include <algorithm>

namespace rz::zero {

namespace {
std::u16string propertyName(const meta::Property& p) { return p ? p.getImpl()->getName() : std::u16string(); }
}  // namespace

// The base accepts no property: either overload raises NoSuchProperty with the property's name, or
// with an empty name when the handle is null.
void ModelElement::Builder::setOrAdd(const meta::Property& property, const Value&) {
    detail::raise("NoSuchProperty", {propertyName(property)});
}

void ModelElement::Builder::setOrAdd(const meta::Property& property, std::unique_ptr<Builder>&) {
    detail::raise("NoSuchProperty", {propertyName(property)});
}

// A nil uuid asks for a fresh one; any other is used as given. The result is recorded only when an
// orchestrator is attached and the new handle tests true, which is what getCreatedElement() later
// answers from.
ModelElement ModelElement::Builder::create(const boost::uuids::uuid& uuid) {
    if (!m_model) detail::raise("CannotCreateWithoutModel");
    ModelElement element = doCreate(false, uuid.is_nil() ? ElementImpl::generateNewUuid() : uuid);
    if (m_orchestrator && element) m_orchestrator->setCreatedElement(*this, element);
    return element;
}

ModelElement ModelElement::Builder::createProxy(const ProxyId& id) {
    if (!m_model) detail::raise("CannotCreateWithoutModel");
    // A proxy takes the UUID its identity spells; one whose text is not exactly
    // a UUID's gets a fresh one, so that it can never pass for another element.
    const boost::optional<boost::uuids::uuid> uuid = parseUuidText(id.elementId().elementId);
    ModelElement element = doCreate(true, uuid ? *uuid : ElementImpl::generateNewUuid());
    if (element) element.getImpl()->setProxyId(id);
    return element;
}

// The model comes from this first builder, so it must already have one; builders added later may
// come without.
ModelElement::Builder::Orchestrator::Orchestrator(Builder& builder) : m_model(builder.getModel()) {
    if (!m_model) detail::raise("CannotCreateWithoutModel");
    m_transaction = std::make_unique<Transaction>(m_model.getImpl()->beginTransaction(false));
    addBuilder(builder);
}

ModelElement::Builder::Orchestrator::~Orchestrator() {
    // A builder that has since been added to another orchestrator points there, and that link must
    // survive, so only links back to this one are cleared.
    for (Builder* b : m_builders)
        if (b->m_orchestrator == this) b->m_orchestrator = nullptr;
    // m_transaction rolls back here unless commit() ran.
}

void ModelElement::Builder::Orchestrator::addBuilder(Builder& builder) {
    // A model the builder already has is kept; only a builder without one takes the
    // orchestrator's.
    if (!builder.m_model) builder.m_model = m_model;
    builder.m_orchestrator = this;
    // Adding the same builder twice leaves one entry, since entries are compared by address.
    if (std::find(m_builders.begin(), m_builders.end(), &builder) == m_builders.end())
        m_builders.push_back(&builder);
}

ModelElement ModelElement::Builder::Orchestrator::getCreatedElement(const Builder& builder) const {
    for (const auto& [b, e] : m_created)
        if (b == &builder) return e;
    // An empty handle means that this builder has recorded no element yet.
    return ModelElement();
}

void ModelElement::Builder::Orchestrator::setCreatedElement(const Builder& builder,
                                                            const ModelElement& element) {
    // There is one entry per builder: a second create() replaces the first element, so lookups
    // answer the latest.
    for (auto& [b, e] : m_created)
        if (b == &builder) {
            e = element;
            return;
        }
    m_created.emplace_back(&builder, element);
}

void ModelElement::Builder::Orchestrator::commit() {
    if (!m_transaction) detail::raise("TransactionNotOpen");
    m_transaction->commit();
}

}  // namespace rz::zero
