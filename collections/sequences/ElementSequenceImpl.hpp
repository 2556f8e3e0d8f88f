// The template definitions of rz::zero::ElementSequence<X>, its position type
// and its adapter. Include this header where a sequence is instantiated: in the
// one source that instantiates it for X (RZ_ZERO_ELEMENT_SEQUENCE_INSTANTIATE),
// or wherever a sequence over an X that the library does not instantiate is
// used. Users of the library's own sequences need only ElementSequence.hpp.
#pragma once

#include "collections/sequences/ElementSequence.hpp"

#include <algorithm>
#include <cassert>
#include <typeinfo>

namespace rz::zero {

// ---------------------------------------------------------------------------
// Structure and basic operations.

template <class X>
ElementSequence<X>::ElementSequence(ModelElement::Impl* owner, meta::Property::Impl* property, bool unique)
    : Base(owner, property), m_unique(unique) {
    this->m_genericInterface = new GenericSequence(this);
}

template <class X>
typename ElementSequence<X>::iterator ElementSequence<X>::begin() noexcept {
    return iterator(this, 0);
}

template <class X>
typename ElementSequence<X>::iterator ElementSequence<X>::end() noexcept {
    return iterator(this, size());
}

template <class X>
typename ElementSequence<X>::iterator ElementSequence<X>::positionAt(std::size_t index) noexcept {
    assert(index <= size() && "position beyond the end of the sequence");
    return iterator(this, index);
}

template <class X>
void ElementSequence<X>::basicAdd(const ModelElement& element) {
    appendKeyed(X(element), filterKeyOf(element));
}

template <class X>
void ElementSequence<X>::appendKeyed(const X& element, std::uint64_t key) {
    AbstractOwnedCollection::Operation op(*this);
    this->modifying({Undo::Kind::DropFrom, size(), {}});
    this->m_values.push_back(element);  // also when it names an entry that moves
    if (m_bloomFilter) m_bloomFilter->addKey(key);
    filterAfterGrowth();
    op.commit();
}

template <class X>
void ElementSequence<X>::basicRemove(const ModelElement& element) {
    const ModelElement keep(element);
    const std::size_t index = find(implOf(keep));
    if (index == size()) return;
    AbstractOwnedCollection::Operation op(*this);
    this->modifying({Undo::Kind::Reinsert, index, this->m_values[index]});
    filterRemove(this->m_values[index]);
    removeEntry(index);
    op.commit();
}

template <class X>
void ElementSequence<X>::undoChange(const Undo& undo) {
    switch (undo.kind) {
        case Undo::Kind::DropFrom: {
            if (undo.position >= size()) return;
            const auto from = this->m_values.begin() + static_cast<std::ptrdiff_t>(undo.position);
            for (auto it = from; it != this->m_values.end(); ++it) filterRemove(*it);
            this->m_values.erase(from, this->m_values.end());
            return;
        }
        case Undo::Kind::RemoveAt:
            filterRemove(this->m_values[undo.position]);
            removeEntry(undo.position);
            return;
        case Undo::Kind::Reinsert:
            reserveOneMore();
            insertEntry(undo.position, X(undo.element));
            filterAdd(undo.element);
            filterAfterGrowth();
            return;
        case Undo::Kind::Replace:
            filterExchange(this->m_values[undo.position], undo.element);
            this->m_values[undo.position] = X(undo.element);
            return;
        case Undo::Kind::Exchange:
            std::swap(this->m_values[undo.position], this->m_values[undo.other]);
            return;
        default:
            AbstractOwnedCollection::undoChange(undo);
    }
}

template <class X>
void ElementSequence<X>::basicClear() {
    Base::basicClear();
    filterAfterReset();
}

template <class X>
void ElementSequence<X>::basicCopyValues(const ReferenceCollection& other) {
    if (&other == this) return;
    Base::basicCopyValues(other);
    filterAfterReset();
}

// ---------------------------------------------------------------------------
// The Bloom filter.

template <class X>
void ElementSequence<X>::filterAfterReset() noexcept {
    m_bloomFilter.reset();
    filterAfterGrowth();
}

template <class X>
void ElementSequence<X>::rebuildFilter() noexcept {
    // The filter only spares scans: when it cannot be made, the sequence keeps
    // the one it has (still in step) or scans.
    try {
        const std::vector<X>& values = this->m_values;
        auto filter = std::make_unique<SaturatedBloomFilter>(kFilterGrowth * size());
        // One pass as a pipeline, so that the reads of the elements and the
        // writes of the filter overlap instead of waiting one by one: at each
        // step the element `ahead` places on is fetched, the key taken `ahead`
        // steps back goes in (its block fetched meanwhile), and the key of this
        // element is taken and its block fetched.
        constexpr std::size_t ahead = 16;
        std::uint64_t keys[ahead];
        const std::size_t n = values.size();
        for (std::size_t i = 0; i < n + ahead; ++i) {
            if (i + ahead < n) __builtin_prefetch(implOf(values[i + ahead]));
            if (i >= ahead) filter->addKey(keys[i % ahead]);
            if (i < n) {
                keys[i % ahead] = SaturatedBloomFilter::key(uuidOf(values[i]));
                filter->prefetch(keys[i % ahead]);
            }
        }
        filter->markFilled();
        m_bloomFilter = std::move(filter);
    } catch (const std::bad_alloc&) {
    }
}

// ---------------------------------------------------------------------------
// Membership and adding.

template <class X>
bool ElementSequence<X>::oppositeHoldsOwner(const X& element) const {
    const ModelElement owner(this->m_owner);
    const meta::Property opposite(this->m_inverseProperty);
    const Value value =
        implOf(element)->getPropertyValue(opposite, ModelElement::Impl::ReflectionPrivateTag::PUBLIC_ACCESS);
    const ModelElement held = value.getValue<ModelElement>();
    // An owner-less sequence holds nothing through an opposite end.
    return owner.getImpl() && held.getImpl() == owner.getImpl();
}

template <class X>
bool ElementSequence<X>::contains(const X& element) const {
    if (!element) return false;
    return containsKeyed(element, filterKeyOf(element));
}

template <class X>
bool ElementSequence<X>::containsKeyed(const X& element, std::uint64_t key) const {
    if (!element) return false;
    const ModelElement::Impl* e = implOf(element);
    if (e->isProxy()) return false;
    if (hasOppositeEnd() && !this->m_inverseProperty->isMultiValued()) return oppositeHoldsOwner(element);
    if (m_bloomFilter && !m_bloomFilter->containsKey(key)) return false;
    return find(e) != size();
}

template <class X>
void ElementSequence<X>::upkeepAdded(const X& element) {
    if (!this->m_owner) return;  // a detached copy has no other side to keep
    // `element` may be an entry; the other side may change this sequence.
    if (hasOppositeEnd()) {
        const X added(element);
        const meta::Property opposite(this->m_inverseProperty);
        this->m_owner->_inverseAddThis(added, opposite, false);
    } else if (this->isComposite()) {
        const X added(element);
        this->m_owner->_setContainedByThis(added, this->getCollectionProperty());
    }
}

template <class X>
void ElementSequence<X>::add(const X& element) {
    if (!element) return;
    const std::uint64_t key = filterKeyOf(element);
    if (this->m_owner) this->checkCompatibleModel(implOf(element));  // a detached copy has no model
    if (m_unique && containsKeyed(element, key)) return;
    AbstractOwnedCollection::Operation op(*this);
    if (typeid(*this) == typeid(ElementSequence)) {
        // basicAdd as this class has it, with the key already taken (basicAdd
        // takes it again). The argument may have named an entry that the append
        // moved: the appended copy stands for it from here on.
        appendKeyed(element, key);
        upkeepAdded(this->m_values.back());
    } else {
        // A derived sequence appends through its own basicAdd; the element is
        // held apart, as the argument may name an entry that the append moves.
        const X added(element);
        basicAdd(added);
        upkeepAdded(added);
    }
    op.commit();
}

template <class X>
typename ElementSequence<X>::iterator ElementSequence<X>::insert(iterator position, const X& element) {
    assert(position.sequence() == this && position.index() <= size() &&
           "insert position outside the sequence");
    if (!element) return end();
    const std::uint64_t key = filterKeyOf(element);
    this->checkCompatibleModel(implOf(element));
    // The filter never misses an entry's UUID: when it answers "absent", the
    // element is surely not held, and the scan would find nothing.
    if (m_unique && (!m_bloomFilter || m_bloomFilter->containsKey(key))) {
        const std::size_t held = find(implOf(element));
        if (held != size()) return iterator(this, held);
    }
    AbstractOwnedCollection::Operation op(*this);
    const std::size_t index = position.index();
    // `element` may name an entry, which the growth would move. The room is made
    // before the change is announced: once its inverse is given, the insertion
    // happens.
    const X incoming(element);
    reserveOneMore();
    this->modifying({index == size() ? Undo::Kind::DropFrom : Undo::Kind::RemoveAt, index, {}});
    insertEntry(index, incoming);
    // The filter takes the entry with it, so that the inverse, should the upkeep
    // fail, takes out a UUID the filter holds.
    if (m_bloomFilter) m_bloomFilter->addKey(key);
    filterAfterGrowth();
    // From here on the inserted copy stands for an argument that named an entry.
    upkeepAdded(this->m_values[index]);
    op.commit();
    return iterator(this, index);
}

// ---------------------------------------------------------------------------
// Replacing and removing.

template <class X>
X& ElementSequence<X>::iterator::operator*() const {
    X* at = slot();
    if (implOf(*at)->isProxy()) m_sequence->resolveProxyAt(m_sequence->slotOf(at));
    return *at;
}

template <class X>
void ElementSequence<X>::iterator::set(const X& element) const {
    assert(index() < m_sequence->size() && "set at a position outside the sequence");
    const X incoming(element);
    X* at = slot();
    if (implOf(*at)->isProxy()) m_sequence->resolveProxyAt(m_sequence->slotOf(at));
    if (implOf(*at) == implOf(incoming)) return;
    if (!incoming) reportException(rz0::messages::CannotAddNonExistentObject());
    if (m_sequence->m_unique && m_sequence->contains(incoming))
        reportException(rz0::messages::CannotAddSecondObject());
    m_sequence->replace(m_sequence->slotOf(at), incoming);
}

template <class X>
void ElementSequence<X>::replace(Slot position, const X& element) {
    const X incoming(element);
    this->checkCompatibleModel(implOf(incoming));
    AbstractOwnedCollection::Operation op(*this);
    // Undone by putting back what the place holds now (a proxy resolved below
    // comes back as the proxy it was).
    this->modifying(
        {Undo::Kind::Replace, static_cast<std::size_t>(position - this->m_values.begin()), *position});
    if (implOf(*position)->isProxy()) resolveProxyAt(position);
    const X outgoing(*position);
    if (hasOppositeEnd()) {
        const ModelElement owner(this->m_owner);
        const meta::Property opposite(this->m_inverseProperty);
        // The incoming element first.
        if (!implOf(incoming)->isProxy()) implOf(incoming)->inverseAdd(owner, opposite);
        if (!implOf(outgoing)->isProxy()) implOf(outgoing)->inverseRemove(owner, opposite);
    } else if (this->isComposite()) {
        if (this->m_owner) this->m_owner->_setContainedByThis(incoming, this->getCollectionProperty());
        implOf(outgoing)->basicSetContainer(nullptr, meta::Property(), ModelElement::Impl::NO_INDEX);
    }
    filterExchange(outgoing, incoming);
    *position = incoming;
    op.commit();
}

template <class X>
typename ElementSequence<X>::iterator ElementSequence<X>::erase(iterator position) {
    assert(position.sequence() == this && position.index() < size() &&
           "erase of a position that holds no entry");
    const std::size_t index = position.index();
    AbstractOwnedCollection::Operation op(*this);
    // The upkeep, which may fail, comes before the announcement of the removal:
    // once its inverse is given, the entry goes.
    if (hasOppositeEnd()) {
        const X leaving = *position;
        const ModelElement owner(this->m_owner);
        const meta::Property opposite(this->m_inverseProperty);
        implOf(leaving)->inverseRemove(owner, opposite);
    } else if (this->isComposite()) {
        const X leaving = *position;
        implOf(leaving)->basicSetContainer(nullptr, meta::Property(), ModelElement::Impl::NO_INDEX);
    }
    this->modifying({Undo::Kind::Reinsert, index, this->m_values[index]});
    if (m_bloomFilter) filterRemove(this->m_values[index]);
    removeEntry(index);
    op.commit();
    return iterator(this, index);
}

/// The range erase's step: the removal upkeep of one leaving element.
template <class X>
struct ElementSequence<X>::Disassociate {
    const meta::Property& opposite;
    const ModelElement& owner;
    const bool& composite;
    ElementSequence& sequence;

    void operator()(X leaving) const {
        if (opposite.getImpl())
            implOf(leaving)->inverseRemove(owner, opposite);
        else if (composite)
            implOf(leaving)->basicSetContainer(nullptr, meta::Property(), ModelElement::Impl::NO_INDEX);
        sequence.filterRemove(leaving);
    }
};

template <class X>
template <class Step>
Step ElementSequence<X>::disassociateRange(iterator first, iterator last, Step step) {
    return std::for_each(first, last, std::move(step));
}

template <class X>
void ElementSequence<X>::erase(iterator first, iterator last) {
    assert(first.sequence() == this && last.sequence() == this && first <= last && last.index() <= size() &&
           "erase of a range outside the sequence");
    AbstractOwnedCollection::Operation op(*this);
    this->modifying();
    const bool composite = this->isComposite();
    if (hasOppositeEnd() || composite || m_bloomFilter) {
        const ModelElement owner(this->m_owner);
        const meta::Property opposite(this->m_inverseProperty);
        disassociateRange(first, last, Disassociate{opposite, owner, composite, *this});
    }
    if (first != last)
        this->m_values.erase(this->m_values.begin() + static_cast<std::ptrdiff_t>(first.index()),
                             this->m_values.begin() + static_cast<std::ptrdiff_t>(last.index()));
    op.commit();
}

// ---------------------------------------------------------------------------
// Proxies.

template <class X>
void ElementSequence<X>::resolveProxyAt(Slot position) {
    const ModelElement resolved = this->resolveProxy(ModelElement(*position));
    if (!resolved || implOf(resolved)->isProxy()) return;
    if (hasOppositeEnd() && !this->isComposite()) {
        // Take it only when its end already refers back to the owner.
        if (!this->m_owner) return;
        if (!this->m_owner->_inverseContainsThis(resolved, meta::Property(this->m_inverseProperty))) return;
    }
    filterExchange(*position, resolved);
    *position = X(resolved);
}

template <class X>
void ElementSequence<X>::resolveAll() {
    for (std::size_t i = 0; i < this->m_values.size(); ++i) {
        Slot at = this->m_values.begin() + static_cast<std::ptrdiff_t>(i);
        if (implOf(*at)->isProxy()) resolveProxyAt(at);
    }
}

template <class X>
void ElementSequence<X>::resolveLocal() {
    for (std::size_t i = 0; i < this->m_values.size(); ++i) {
        Slot at = this->m_values.begin() + static_cast<std::ptrdiff_t>(i);
        const ModelElement::Impl* e = implOf(*at);
        if (!e->isProxy()) continue;
        const bool local = !e->getProxyId()->isCrossModel();
        if (local) resolveProxyAt(at);
    }
}

template <class X>
std::vector<ModelElement> ElementSequence<X>::getAllValues() const {
    // Resolution replaces entries in place: reading a sequence changes it.
    auto* self = const_cast<ElementSequence*>(this);
    std::vector<ModelElement> out;
    out.reserve(size());
    for (std::size_t i = 0; i < self->m_values.size(); ++i) {
        Slot at = self->m_values.begin() + static_cast<std::ptrdiff_t>(i);
        if (implOf(*at)->isProxy()) self->resolveProxyAt(at);
        if (implOf(*at)->isProxy()) continue;
        out.push_back(*at);
    }
    return out;
}

template <class X>
std::vector<ModelElement> ElementSequence<X>::getAllValuesAndProxies() const {
    std::vector<ModelElement> out;
    out.reserve(size());
    for (const X& held : this->m_values) out.push_back(held);
    return out;
}

template <class X>
void ElementSequence<X>::replaceProxy(const ModelElement& element, unsigned long index) {
    assert(index < size() && "replaceProxy beyond the end of the sequence");
    // Every entry holds an element: an empty handle is not stored.
    if (!element.getImpl()) return;
    const X incoming(element);
    X& at = this->m_values[index];
    filterExchange(at, incoming);
    at = incoming;
    if (!this->m_owner) return;
    if (hasOppositeEnd())
        this->m_owner->_inverseAddThis(incoming, meta::Property(this->m_inverseProperty), false);
    else if (this->isComposite())
        this->m_owner->_setContainedByThis(incoming, this->getCollectionProperty());
}

template <class X>
bool ElementSequence<X>::basicContainsProxyTo(const ModelElement& element) {
    if (!this->m_owner) return false;
    for (std::size_t i = 0; i < this->m_values.size(); ++i) {
        Slot at = this->m_values.begin() + static_cast<std::ptrdiff_t>(i);
        if (!implOf(*at)->isProxy()) continue;
        const ModelElement resolved = this->peekResolveProxy(ModelElement(*at));
        if (!resolved.getImpl() || resolved.getImpl()->isProxy()) continue;
        const meta::Class& cls = resolved.getImpl()->getMetaClass();
        const meta::Type elementClass = X::metaClass();
        if (!cls.getImpl() || !cls.getImpl()->conformsTo(elementClass)) continue;
        if (resolved.getImpl() != element.getImpl()) continue;
        filterExchange(*at, resolved);
        *at = X(resolved);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// The adapter.

template <class X>
X ElementSequence<X>::GenericSequence::admit(const ModelElement& element, OnMismatch onMismatch) {
    ModelElement::Impl* e = element.getImpl();
    if (!e || !e->isValid()) return X();
    const meta::Class& cls = e->getMetaClass();
    bool conforms;
    {
        const meta::Type elementClass = X::metaClass();
        conforms = cls.getImpl() && cls.getImpl()->conformsTo(elementClass);
    }
    if (conforms) return X(element);
    if (onMismatch == OnMismatch::Raise) {
        const meta::Class::Impl* expected = X::metaClass().getImpl();
        reportException(rz0::messages::CannotAddIncompatibleTypes(
            cls.getImpl() ? cls.getImpl()->getQualifiedName() : std::u16string(),
            expected ? expected->getQualifiedName() : std::u16string()));
    }
    return X();
}

template <class X>
void ElementSequence<X>::GenericSequence::genericAdd(const ModelElement& element) {
    const X admitted = admit(element, OnMismatch::Raise);
    if (!admitted.getImpl()) return;
    m_collection->add(admitted);
}

template <class X>
void ElementSequence<X>::GenericSequence::genericInsert(const ModelElement& element, unsigned long index) {
    const X admitted = admit(element, OnMismatch::Raise);
    if (!admitted.getImpl()) return;
    m_collection->insert(m_collection->positionAt(index), admitted);
}

template <class X>
void ElementSequence<X>::GenericSequence::genericEnsureAt(const ModelElement& element, unsigned long index) {
    iterator placed;
    {
        const X admitted = admit(element, OnMismatch::Raise);
        if (!admitted.getImpl()) return;
        placed = m_collection->insert(m_collection->positionAt(index), admitted);
    }
    // The insertion may have moved the storage: the target is taken afresh.
    const iterator target = m_collection->positionAt(index);
    assert(target.index() < m_collection->size() &&
           "ensureAt of a held element at a position beyond the last");
    AbstractOwnedCollection::Operation op(*m_collection);
    m_collection->modifying({Undo::Kind::Exchange, target.index(), {}, nullptr, {}, placed.index()});
    std::swap(*placed.slot(), *target.slot());
    op.commit();
}

template <class X>
void ElementSequence<X>::GenericSequence::genericReplace(const ModelElement& element, unsigned long index) {
    const X admitted = admit(element, OnMismatch::Raise);
    if (!admitted.getImpl()) return;
    m_collection->positionAt(index).set(admitted);
}

template <class X>
void ElementSequence<X>::GenericSequence::genericRemove(const ModelElement& element) {
    const X admitted = admit(element, OnMismatch::Raise);
    if (!admitted.getImpl()) return;
    for (iterator at = m_collection->begin(); at != m_collection->end(); ++at) {
        if (implOf(*at) == implOf(admitted)) {
            m_collection->erase(at);
            return;
        }
    }
}

template <class X>
void ElementSequence<X>::GenericSequence::genericClear() {
    m_collection->erase(m_collection->begin(), m_collection->end());
}

template <class X>
bool ElementSequence<X>::GenericSequence::genericContains(const ModelElement& element) const {
    const X admitted = admit(element, OnMismatch::Ignore);
    if (!admitted.getImpl()) return false;
    return m_collection->contains(admitted);
}

template <class X>
ModelElement ElementSequence<X>::GenericSequence::genericAt(unsigned long index) {
    assert(index < m_collection->size() && "genericAt beyond the end of the sequence");
    return ModelElement(m_collection->positionAt(index).get());
}

template <class X>
void ElementSequence<X>::GenericSequence::genericRemoveAt(unsigned long index) {
    assert(index < m_collection->size() && "genericRemoveAt beyond the end of the sequence");
    m_collection->erase(m_collection->positionAt(index));
}

template <class X>
std::int32_t ElementSequence<X>::GenericSequence::genericIndexOf(const ModelElement& element) const {
    const X admitted = admit(element, OnMismatch::Ignore);
    if (!admitted.getImpl()) return -1;
    const std::size_t index = m_collection->find(implOf(admitted));
    return index == m_collection->size() ? -1 : static_cast<std::int32_t>(index);
}

}  // namespace rz::zero

/// Instantiates the sequence over X, with its iterator and adapter; once per X,
/// in one source of the library, after RZ_ZERO_ELEMENT_SEQUENCE_EXTERN(X), which
/// gives the instantiation its visibility.
#define RZ_ZERO_ELEMENT_SEQUENCE_INSTANTIATE(X)                           \
    template class rz::zero::TypedReferenceCollection<X, std::vector<X>>; \
    template class rz::zero::ElementSequence<X>;
