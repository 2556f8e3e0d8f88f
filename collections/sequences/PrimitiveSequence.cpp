#include "collections/sequences/PrimitiveSequence.hpp"

#include <algorithm>
#include <cassert>

namespace rz::zero {

template class PrimitiveCollection<boost::uuids::uuid, std::vector<boost::uuids::uuid>>;

using UuidSequence = PrimitiveSequence<boost::uuids::uuid>;

UuidSequence::PrimitiveSequence(ModelElement::CollectionPrivateTag, ModelElement::Impl* owner,
                                meta::Property::Impl* property)
    : PrimitiveCollection(owner, property), m_genericInterface(std::make_unique<SequenceInterface>(this)) {
    // Without a property the flag stays false and duplicates are accepted.
    if (property) m_unique = property->isUnique();
}

// Defaulted here because unique_ptr needs the complete SequenceInterface to delete it, and the
// header defines that class only after this one.
UuidSequence::~PrimitiveSequence() = default;

meta::Type UuidSequence::getCollectionType() const {
    // The framework's global handle is the cache: refilled whenever it tests
    // false, so an empty answer (no "UUID" type registered) is not kept either.
    return meta::internal::standardType(meta::StandardTypes::uuidMeta, u"UUID");
}

std::vector<Value> UuidSequence::getAllValues() const {
    std::vector<Value> out;
    const meta::Type type = getCollectionType();
    // Without the type nothing can be boxed, so the result is empty even when the sequence holds
    // values.
    if (!type.getImpl()) return out;
    out.reserve(m_values.size());
    for (const value_type& uuid : m_values) {
        Value value = Value::make<value_type>(type, uuid);
        value.checkCompatible<value_type>();
        out.push_back(std::move(value));
    }
    return out;
}

void UuidSequence::genericAdd(const Value& value) { push_back(value.getValue<value_type>()); }

void UuidSequence::genericRemove(const Value& value) {
    const value_type uuid = value.getValue<value_type>();
    // Only the first equal value goes: removing A from [A, B, A] leaves [B, A].
    auto found = find(uuid);
    if (found != m_values.end()) erase(iterator(found));
}

GenericPrimitiveInterface* UuidSequence::getGenericInterface() const { return m_genericInterface.get(); }

std::vector<UuidSequence::value_type>::iterator UuidSequence::find(const value_type& uuid) {
    return std::find(m_values.begin(), m_values.end(), uuid);
}

void UuidSequence::push_back(const value_type& uuid) {
    if (m_unique && find(uuid) != m_values.end()) return;
    Operation op(*this);
    // Records the size before the append, which is the index the new value gets: 3 when three
    // values are held.
    modifying({Undo::Kind::DropFrom, m_values.size(), {}});
    m_values.push_back(uuid);
    op.commit();
}

UuidSequence::iterator UuidSequence::erase(const iterator& position) {
    assert(position.base() >= m_values.begin() && position.base() < m_values.end() &&
           "erase of a position that holds no value");
    const auto index = position.base() - m_values.begin();
    Operation op(*this);
    modifying({Undo::Kind::Reinsert, static_cast<std::size_t>(index), {}, nullptr, *position.base()});
    m_values.erase(m_values.begin() + index);
    op.commit();
    return iterator(m_values.begin() + index);
}

void UuidSequence::undoChange(const Undo& undo) {
    const auto at = m_values.begin() + static_cast<std::ptrdiff_t>(undo.position);
    switch (undo.kind) {
        case Undo::Kind::RemoveAt:
            m_values.erase(at);
            return;
        case Undo::Kind::Reinsert:
            m_values.insert(at, undo.value);
            return;
        case Undo::Kind::Replace:
            *at = undo.value;
            return;
        default:
            PrimitiveCollection::undoChange(undo);
    }
}

// ---------------------------------------------------------------------------
// The adapter.

UuidSequence::SequenceInterface::~SequenceInterface() = default;

Value UuidSequence::SequenceInterface::genericAt(unsigned long index) {
    assert(index < m_collection->m_values.size() && "genericAt beyond the end of the sequence");
    const value_type uuid = m_collection->m_values[index];
    const meta::Property& property = m_collection->getCollectionProperty();
    // The type comes from the property here, not from getCollectionType() as in getAllValues.
    Value value =
        Value::make<value_type>(property.getImpl() ? property.getImpl()->getType() : meta::Type(), uuid);
    value.checkCompatible<value_type>();
    return value;
}

void UuidSequence::SequenceInterface::genericInsert(const Value& value, unsigned long index) {
    const value_type uuid = value.getValue<value_type>();
    auto& values = m_collection->m_values;
    if (m_collection->m_unique && m_collection->find(uuid) != values.end()) return;
    assert(index <= values.size() && "genericInsert beyond the end of the sequence");
    Operation op(*m_collection);
    m_collection->modifying({Undo::Kind::RemoveAt, index, {}});
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(index), uuid);
    op.commit();
}

void UuidSequence::SequenceInterface::genericReplace(const Value& value, unsigned long index) {
    const value_type uuid = value.getValue<value_type>();
    auto& values = m_collection->m_values;
    if (m_collection->m_unique && m_collection->find(uuid) != values.end()) return;
    assert(index < values.size() && "genericReplace beyond the end of the sequence");
    Operation op(*m_collection);
    m_collection->modifying({Undo::Kind::Replace, index, {}, nullptr, values[index]});
    values[index] = uuid;
    op.commit();
}

void UuidSequence::SequenceInterface::genericRemoveAt(unsigned long index) {
    assert(index < m_collection->m_values.size() && "genericRemoveAt beyond the end of the sequence");
    // erase brings its own Operation, so none is opened here.
    m_collection->erase(m_collection->begin() + static_cast<std::ptrdiff_t>(index));
}

std::int32_t UuidSequence::SequenceInterface::genericIndexOf(const Value& value) const {
    const value_type uuid = value.getValue<value_type>();
    const auto& values = m_collection->m_values;
    auto found = std::find(values.begin(), values.end(), uuid);
    // Gives the first match, so B in [A, B, B] is 1.
    return found == values.end() ? -1 : static_cast<std::int32_t>(found - values.begin());
}

}  // namespace rz::zero
