#include "rz/Collections.hpp"

#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

namespace rz::zero {

AbstractOwnedCollection::AbstractOwnedCollection(ModelElement::Impl* owner,
                                                 meta::Property::Impl* property) noexcept
    : m_owner(owner), m_property(property) {}

AbstractOwnedCollection::~AbstractOwnedCollection() = default;

void AbstractOwnedCollection::modifying() {
    if (!m_owner || !m_property) return;
    m_owner->notifyModifying(m_property.getImpl()->getIndex());
}

void AbstractOwnedCollection::modifying(Undo undo) {
    if (!m_owner || !m_property) return;
    undo.collection = this;
    m_owner->notifyModifying(m_property.getImpl()->getIndex(), &undo);
}

void AbstractOwnedCollection::undoChange(const Undo&) {
    // Only inverses that the collection itself announced come back here.
    detail::raise("InternalError");
}

AbstractOwnedCollection::Operation::Operation(AbstractOwnedCollection& collection) {
    ModelElement::Impl* owner = collection.m_owner;
    if (!owner) return;
    Model::Impl* model = owner->getModelImpl();
    // The collection of an element that is no longer valid may not change; a
    // rollback or undo restores elements before it makes them valid again.
    if (!model || !model->isRestoring()) owner->refuseInvalid();
    if (model) m_transaction = std::make_unique<Transaction>(model->beginTransaction(false));
}

AbstractOwnedCollection::Operation::~Operation() = default;

void AbstractOwnedCollection::Operation::commit() {
    if (m_committed) return;
    m_committed = true;
    if (m_transaction) m_transaction->commit();
}

GenericPrimitiveInterface::~GenericPrimitiveInterface() = default;

}  // namespace rz::zero

namespace rz::zero {

ValueMeta::ValueMeta(const meta::Property& property)
    : m_type(property ? property.getImpl()->getType() : meta::Type()),
      m_property(property),
      m_count(0),
      m_isCollection(true) {}

}  // namespace rz::zero
