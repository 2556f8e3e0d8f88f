/*
 * Brackets changes to an element's collections in a transaction and reports them to the owning
 * element. An operation opens a transaction on the owner's model, the collection announces the
 * change under its property's index, and the operation then commits and closes. The transaction
 * lives in raw storage inside the operation, so opening and closing construct and destroy it by
 * hand.
 */
#include "rz/Collections.hpp"

#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"

#include <new>

namespace rz::zero {

AbstractOwnedCollection::AbstractOwnedCollection(ModelElement::Impl* owner,
                                                 meta::Property::Impl* property) noexcept
    : m_owner(owner), m_property(property) {}

AbstractOwnedCollection::~AbstractOwnedCollection() = default;

void AbstractOwnedCollection::announce() {
    // A collection made without a property has no index to report, so its changes go unannounced.
    if (!m_property) return;
    m_owner->notifyModifying(m_property.getImpl()->getIndex());
}

void AbstractOwnedCollection::announce(Undo undo) {
    if (!m_property) return;
    // The record is a by-value copy, stamped here with its collection; the pointer passed on is
    // good only during the call.
    undo.collection = this;
    m_owner->notifyModifying(m_property.getImpl()->getIndex(), &undo);
}

void AbstractOwnedCollection::undoChange(const Undo&) {
    // Only inverses that the collection itself announced come back here.
    detail::raise("InternalError");
}

// Valid only between open() having built the transaction and close() destroying it.
Transaction& AbstractOwnedCollection::Operation::transaction() noexcept {
    return *std::launder(reinterpret_cast<Transaction*>(m_transaction));
}

void AbstractOwnedCollection::Operation::open(ModelElement::Impl& owner) {
    static_assert(sizeof(Transaction) <= kTransactionRoom && alignof(Transaction) <= alignof(void*),
                  "a collection's bracket has room for its transaction");
    Model::Impl* model = owner.getModelImpl();
    // The collection of an element that is no longer valid may not change; a
    // rollback or undo restores elements before it makes them valid again.
    if (!model || !model->isRestoring()) owner.refuseInvalid();
    // An owner without a model gets no transaction, and m_open is not set.
    if (!model) return;
    ::new (static_cast<void*>(m_transaction)) Transaction(model->beginTransaction(false));
    // Set last, so that a throw from beginTransaction() does not leave the flag claiming a
    // transaction that was never built.
    m_open = true;
}

void AbstractOwnedCollection::Operation::commitTransaction() { transaction().commit(); }

void AbstractOwnedCollection::Operation::close() noexcept { transaction().~Transaction(); }

GenericPrimitiveInterface::~GenericPrimitiveInterface() = default;

}  // namespace rz::zero

namespace rz::zero {

ValueMeta::ValueMeta(const meta::Property& property)
    : m_type(property ? property.getImpl()->getType() : meta::Type()),
      m_property(property),
      m_count(0),
      m_isCollection(true) {}

}  // namespace rz::zero
