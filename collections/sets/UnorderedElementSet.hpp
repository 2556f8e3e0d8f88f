// The unordered collection of element references `rz::zero::UnorderedElementSet<X>`
// with its base that keeps pending proxies and its type-erased wrapper. A
// multi-valued reference property that is not ordered holds its values in one:
// distinct members hashed by UUID and compared by identity, the opposite end or
// the containment of each kept in step by the ordinary operations, and the
// proxies it cannot resolve yet kept apart, keyed by the identity they stand for.
//
// X is an element handle as for ElementSequence<X>. The sets of the library's
// classes are instantiated once, in the library (collections/sets/*ElementSet.gen).
//
// Upkeep is owner-side work: a set without an owner keeps nothing in step, and
// a proxy, which stands for an element not here, never gets any.
#pragma once

#include "collections/sequences/ElementSequence.hpp"
#include "rz/ElementHash.hpp"
#include "rz/ProxyIdHasher.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/errors/Messages.hpp"

#include <cstddef>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace rz::zero {

template <class C>
class WrapperInterface;

/// A reference collection over container C of X handles that keeps the proxies
/// it holds apart from its members, as pending proxies, until they resolve.
template <class X, class C>
class TypedReferenceCollectionWithProxies : public TypedReferenceCollection<X, C> {
    using Base = TypedReferenceCollection<X, C>;

public:
    using ProxyMap = std::unordered_map<ProxyId, X, services::hashers::RZ0Hasher<ProxyId>>;

    using Base::Base;
    ~TypedReferenceCollectionWithProxies() override = default;

    /// The members, then the pending proxies.
    std::vector<ModelElement> getAllValuesAndProxies() const override;
    /// Takes `element` as a member in place of the pending proxy with its
    /// persistent cross-model identity, with the upkeep of its other side; the
    /// index plays no part.
    void replaceProxy(const ModelElement& element, unsigned long index) override;
    /// Resolves every pending proxy whose element is there; with an opposite end,
    /// only those whose end already holds the owner. Nothing without an owner.
    void resolveAll() override;
    /// The same for the pending proxies of local identities.
    void resolveLocal() override;
    /// A proxy becomes pending, any other element a member through basicAdd.
    void basicAddWithProxy(const ModelElement& element) override;
    /// Replaces the members and the pending proxies by copies of those of
    /// `other`, which must be a set of the same class (CannotAddIncompatibleTypes
    /// otherwise). Strong guarantee: everything is copied before anything changes.
    void basicCopyValues(const ReferenceCollection& other) override;
    /// Whether a pending proxy stood for `element`, which then became a member in
    /// its place. No upkeep.
    bool basicContainsProxyTo(const ModelElement& element) override;
    /// Makes `element` a member without bracket, announcement, test or upkeep;
    /// false when it was one already.
    virtual bool insertResolved(ModelElement element) = 0;

    /// Keeps a proxy pending under its identity (the first of equal identities
    /// stays); anything that is no proxy is ignored. When the property's
    /// cross-model flag is set, a cross-model identity (one with a third part,
    /// empty or not) raises CannotCreateCrossModelAssociation before anything changes.
    void addProxy(const X& element);
    /// Drops the pending proxy with the identity of `element`, if there is one.
    void removeProxy(const X& element);
    /// Drops every pending proxy; the map stays. No bracket: proxies had no upkeep.
    void clearProxies() noexcept {
        if (m_proxies) m_proxies->clear();
    }
    /// The pending proxies; null until the first is accepted.
    const ProxyMap* getProxies() const noexcept { return m_proxies.get(); }

protected:
    /// An opposite end's upkeep, or the containment, for a new member.
    void upkeepAdded(const X& element);

    /// A set has no positions: the position of an inverse that takes an element
    /// out or puts it back says which side it goes to, the members (0) or the
    /// pending proxies (this one).
    static constexpr std::size_t kPendingSide = 1;
    /// The inverses of the pending side: a proxy made pending leaves again, one
    /// dropped is pending again; an identity that is pending already, or not
    /// pending, stays as it is, as it did in the change.
    void takePending(const ModelElement& proxy) {
        const auto& id = proxy.getImpl()->getProxyId();
        if (m_proxies && id) m_proxies->erase(*id);
    }
    void putBackPending(const ModelElement& proxy) {
        const auto& id = proxy.getImpl()->getProxyId();
        if (!id) return;
        if (!m_proxies) m_proxies = std::make_unique<ProxyMap>();
        m_proxies->try_emplace(*id, X(proxy));
    }

    std::unique_ptr<ProxyMap> m_proxies;

private:
    enum class Scope { All, Local };
    /// The walk of resolveAll and resolveLocal.
    void resolvePending(Scope scope);
    /// Whether a resolution may take the place of its proxy: a valid element that
    /// is no proxy and, with an opposite end, already refers back to the owner.
    bool admitsResolved(const X& resolved) const;
};

/// The unordered reference collection.
template <class X>
class UnorderedElementSet : public TypedReferenceCollectionWithProxies<X, std::unordered_set<X>> {
    using Base = TypedReferenceCollectionWithProxies<X, std::unordered_set<X>>;

public:
    using Members = std::unordered_set<X>;
    using const_iterator = typename Members::const_iterator;
    using Wrapper = WrapperInterface<UnorderedElementSet>;

    /// An empty set of `owner`'s `property` (owner null for a detached set), with
    /// its wrapper, no opposite end and no pending proxies.
    UnorderedElementSet(ModelElement::Impl* owner, meta::Property::Impl* property);
    ~UnorderedElementSet() override = default;

    /// Adds a valid element with the upkeep of its other side; a proxy goes to
    /// the pending proxies. Answers the member's position and whether it is new
    /// ((end, false) for an empty or invalid element and for a proxy). When the
    /// upkeep fails the element leaves again (strong guarantee for the set).
    std::pair<const_iterator, bool> insert(const X& element);
    /// Removes the member at `position` after the upkeep of its other side;
    /// answers the position that followed.
    const_iterator erase(const_iterator position);
    /// Removes a range of members, the upkeep of all of them first. Strong
    /// guarantee: when the upkeep of a member fails, the members before it get
    /// their other side back and the set keeps them all. Should giving one back
    /// fail as well, that member leaves the set, so that no member is ever left
    /// one-sided.
    void erase(const_iterator first, const_iterator last);
    /// The containment step of the range erase: the members no longer record a
    /// container. When one of them cannot leave its container, the members
    /// before it get theirs back, as erase does.
    void disassociateRange(const_iterator first, const_iterator last);

    std::vector<ModelElement> getAllValues() const override;
    void basicAdd(const ModelElement& element) override;
    void basicRemove(const ModelElement& element) override;
    bool insertResolved(ModelElement element) override;
    /// Takes out a member that a change added, or puts back one it removed:
    /// either leaves the set as it was when that member was absent or present.
    void undoChange(const AbstractOwnedCollection::Undo& undo) override;

    /// Whether `element` is a member (pending proxies are not).
    bool contains(const X& element) const { return element.getImpl() && this->m_values.count(element) != 0; }
    const_iterator find(const X& element) const { return this->m_values.find(element); }
    std::size_t size() const noexcept { return this->m_values.size(); }
    const_iterator begin() const noexcept { return this->m_values.begin(); }
    const_iterator end() const noexcept { return this->m_values.end(); }

private:
    /// The upkeep of a member leaving, on a counted handle of it.
    void upkeepRemoved(const X& leaving, const ModelElement& owner, const meta::Property& opposite,
                       bool composite);
    /// The opposite-end step of the range erase, with the guarantee of erase.
    void removeOwnerFromEnds(const_iterator first, const_iterator last);
    /// After the upkeep of a range failed at `failed`: `restore(member, i)` gives
    /// the i-th member from `first` its other side back; a member it fails for
    /// leaves the set.
    template <class Restore>
    void restoreUpTo(const_iterator first, const_iterator failed, Restore restore) noexcept;
};

/// The type-erased view of an element set: admits live elements whose class
/// conforms to X and hands them to the set's typed operations.
template <class X>
class WrapperInterface<UnorderedElementSet<X>> : public GenericCollectionInterface {
public:
    explicit WrapperInterface(UnorderedElementSet<X>* collection) noexcept : m_collection(collection) {}

    /// The members; pending proxies are not counted.
    std::uint64_t size() const override { return m_collection->size(); }
    void genericAdd(const ModelElement& element) override;
    void genericRemove(const ModelElement& element) override;
    /// Erases every member with its upkeep, then drops the pending proxies.
    void genericClear() override;
    void basicClear() override { m_collection->basicClear(); }
    bool genericContains(const ModelElement& element) const override;

    UnorderedElementSet<X>* getCollection() const noexcept { return m_collection; }

private:
    enum class OnMismatch { Raise, Ignore };
    /// A counted X handle on the element when it is valid and its class conforms
    /// to X's; an empty handle otherwise, after CannotAddIncompatibleTypes for a
    /// foreign class when asked.
    static X admit(const ModelElement& element, OnMismatch onMismatch);

    UnorderedElementSet<X>* m_collection;
};

// ---------------------------------------------------------------------------
// Pending proxies.

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::addProxy(const X& element) {
    const ModelElement::Impl* e = element.getImpl();
    if (!e || !e->isProxy()) return;  // only a proxy has an identity to keep
    // A property with the cross-model flag holds local identities only; without
    // the flag every proxy passes and its identity is not even looked at.
    const meta::Property::Impl* p = this->getCollectionProperty().getImpl();
    if (p && p->isCrossModel() && e->getProxyId()->isCrossModel())
        reportException(rz0::messages::CannotCreateCrossModelAssociation());
    if (!m_proxies) m_proxies = std::make_unique<ProxyMap>();
    AbstractOwnedCollection::Operation op(*this);
    // The inverse names the proxy, not a copy of the set: an identity pending
    // already stays as it is, and so does its inverse's.
    const bool pending = m_proxies->find(*e->getProxyId()) != m_proxies->end();
    this->modifying(
        {pending ? AbstractOwnedCollection::Undo::Kind::PutBack : AbstractOwnedCollection::Undo::Kind::Take,
         kPendingSide, element});
    m_proxies->try_emplace(*e->getProxyId(), element);
    op.commit();
}

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::removeProxy(const X& element) {
    if (!m_proxies || !element.getImpl()) return;
    AbstractOwnedCollection::Operation op(*this);
    const auto& id = element.getImpl()->getProxyId();
    const auto at = id ? m_proxies->find(*id) : m_proxies->end();
    if (at == m_proxies->end()) {
        // Nothing leaves: the inverse takes out an identity that is not pending.
        this->modifying({AbstractOwnedCollection::Undo::Kind::Take, kPendingSide, element});
    } else {
        // The entry found may hold another proxy of the same identity: that one comes back.
        this->modifying({AbstractOwnedCollection::Undo::Kind::PutBack, kPendingSide, at->second});
        m_proxies->erase(at);
    }
    op.commit();
}

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::basicAddWithProxy(const ModelElement& element) {
    if (!element.getImpl()) return;
    if (element.getImpl()->isProxy())
        addProxy(X(element));
    else
        this->basicAdd(element);
}

template <class X, class C>
std::vector<ModelElement> TypedReferenceCollectionWithProxies<X, C>::getAllValuesAndProxies() const {
    std::vector<ModelElement> out = this->getAllValues();
    if (m_proxies) {
        out.reserve(out.size() + m_proxies->size());
        for (const auto& [id, proxy] : *m_proxies) out.push_back(proxy);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Resolution. A pending proxy whose element is a member already is retired:
// kept, it would bring the element back, without upkeep, after the element had
// been erased with it.

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::upkeepAdded(const X& element) {
    ModelElement::Impl* owner = this->m_owner;
    if (!owner || element.getImpl()->isProxy()) return;
    if (this->m_inverseProperty)
        owner->_inverseAddThis(element, meta::Property(this->m_inverseProperty), false);
    else if (this->isComposite())
        owner->_setContainedByThis(element, this->getCollectionProperty());
}

template <class X, class C>
bool TypedReferenceCollectionWithProxies<X, C>::admitsResolved(const X& resolved) const {
    if (!resolved || resolved.getImpl()->isProxy()) return false;
    if (!this->m_inverseProperty) return true;
    // Only an end that refers back already: resolution makes no upkeep, and a
    // member whose end does not name the owner would be one-sided.
    return this->m_owner &&
           this->m_owner->_inverseContainsThis(resolved, meta::Property(this->m_inverseProperty));
}

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::resolvePending(Scope scope) {
    // Only the visited entry is ever erased, so its successor stays valid.
    for (auto at = m_proxies->begin(); at != m_proxies->end();) {
        const auto next = std::next(at);
        if (scope == Scope::Local && at->second.getImpl()->getProxyId()->isCrossModel()) {
            at = next;
            continue;
        }
        const X resolved(this->resolveProxy(ModelElement(at->second)));
        if (admitsResolved(resolved)) {
            insertResolved(resolved);
            m_proxies->erase(at);
        }
        at = next;
    }
}

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::resolveAll() {
    if (!this->m_owner || !m_proxies) return;
    resolvePending(Scope::All);
}

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::resolveLocal() {
    if (!m_proxies) return;
    resolvePending(Scope::Local);
}

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::replaceProxy(const ModelElement& element, unsigned long) {
    if (!m_proxies || !element.getImpl()) return;
    // The element's persistent identity, in its cross-model form only: a proxy
    // pending under a local identity waits for resolveAll or resolveLocal.
    const auto at = m_proxies->find(element.getImpl()->getPersistentProxyId(true));
    if (at == m_proxies->end()) return;
    const X incoming(element);
    const bool inserted = insertResolved(incoming);
    m_proxies->erase(at);
    if (inserted) upkeepAdded(incoming);
}

template <class X, class C>
bool TypedReferenceCollectionWithProxies<X, C>::basicContainsProxyTo(const ModelElement& element) {
    if (!m_proxies || m_proxies->empty()) return false;
    for (auto at = m_proxies->begin(); at != m_proxies->end();) {
        const auto next = std::next(at);
        const ModelElement resolved = this->peekResolveProxy(ModelElement(at->second));
        if (resolved.getImpl() == element.getImpl()) {
            const bool inserted = insertResolved(resolved);
            m_proxies->erase(at);
            if (inserted) return true;
        }
        at = next;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Copying.

template <class X, class C>
void TypedReferenceCollectionWithProxies<X, C>::basicCopyValues(const ReferenceCollection& other) {
    const auto* source = dynamic_cast<const TypedReferenceCollectionWithProxies*>(&other);
    if (!source) {
        const meta::Type offered = other.getCollectionType();
        const meta::Class::Impl* expected = X::metaClass().getImpl();
        reportException(rz0::messages::CannotAddIncompatibleTypes(
            offered.getImpl() ? offered.getImpl()->getQualifiedName() : std::u16string(),
            expected ? expected->getQualifiedName() : std::u16string()));
    }
    if (source == this) return;
    C members(source->m_values);
    std::unique_ptr<ProxyMap> proxies =
        source->m_proxies ? std::make_unique<ProxyMap>(*source->m_proxies) : nullptr;
    AbstractOwnedCollection::Operation op(*this);
    this->modifying();
    this->m_values.swap(members);
    m_proxies.swap(proxies);
    op.commit();
    // The old members and proxies are released here, after the change.
}

// ---------------------------------------------------------------------------
// The set.

template <class X>
UnorderedElementSet<X>::UnorderedElementSet(ModelElement::Impl* owner, meta::Property::Impl* property)
    : Base(owner, property) {
    // ReferenceCollection's destructor deletes it, once.
    this->m_genericInterface = new Wrapper(this);
}

template <class X>
auto UnorderedElementSet<X>::insert(const X& element) -> std::pair<const_iterator, bool> {
    if (!element) return {end(), false};
    this->checkCompatibleModel(element.getImpl());
    if (element.getImpl()->isProxy()) {
        this->addProxy(element);
        return {end(), false};
    }
    if (auto found = this->m_values.find(element); found != end()) return {found, false};
    AbstractOwnedCollection::Operation op(*this);
    this->modifying({AbstractOwnedCollection::Undo::Kind::Take, 0, element});
    auto at = this->m_values.insert(element).first;
    const std::size_t buckets = this->m_values.bucket_count();
    try {
        this->upkeepAdded(element);
    } catch (...) {
        // The other side refused it: the element does not stay one-sided here.
        this->m_values.erase(element);
        throw;
    }
    // The other side may have changed this set (an owner that is its own
    // element's opposite end); after a rehash the position is found afresh.
    if (this->m_values.bucket_count() != buckets) at = this->m_values.find(element);
    op.commit();
    return {at, true};
}

template <class X>
void UnorderedElementSet<X>::upkeepRemoved(const X& leaving, const ModelElement& owner,
                                           const meta::Property& opposite, bool composite) {
    if (!owner.getImpl() || leaving.getImpl()->isProxy()) return;
    if (opposite.getImpl())
        leaving.getImpl()->inverseRemove(owner, opposite);
    else if (composite)
        leaving.getImpl()->basicSetContainer(nullptr, meta::Property(), ModelElement::Impl::NO_INDEX);
}

template <class X>
auto UnorderedElementSet<X>::erase(const_iterator position) -> const_iterator {
    const X leaving(*position);
    AbstractOwnedCollection::Operation op(*this);
    this->modifying({AbstractOwnedCollection::Undo::Kind::PutBack, 0, leaving});
    const std::size_t count = this->m_values.size();
    const std::size_t buckets = this->m_values.bucket_count();
    upkeepRemoved(leaving, ModelElement(this->m_owner), meta::Property(this->m_inverseProperty),
                  this->isComposite());
    // As in insert: when the other side changed this set, the position is found again.
    if (this->m_values.size() != count || this->m_values.bucket_count() != buckets) {
        position = this->m_values.find(leaving);
        if (position == end()) {
            op.commit();
            return end();
        }
    }
    const_iterator next = this->m_values.erase(position);
    op.commit();
    return next;
}

template <class X>
void UnorderedElementSet<X>::erase(const_iterator first, const_iterator last) {
    AbstractOwnedCollection::Operation op(*this);
    this->modifying();
    if (this->m_owner) {
        if (this->m_inverseProperty)
            removeOwnerFromEnds(first, last);
        else if (this->isComposite())
            disassociateRange(first, last);
    }
    this->m_values.erase(first, last);
    op.commit();
}

template <class X>
template <class Restore>
void UnorderedElementSet<X>::restoreUpTo(const_iterator first, const_iterator failed,
                                         Restore restore) noexcept {
    std::size_t i = 0;
    for (auto at = first; at != failed; ++i) {
        const X member(*at);
        bool restored = true;
        try {
            restore(member, i);
        } catch (...) {
            // The failure that started this propagates; this one only decides
            // that the member cannot stay.
            restored = false;
        }
        at = restored ? std::next(at) : this->m_values.erase(at);
    }
}

template <class X>
void UnorderedElementSet<X>::removeOwnerFromEnds(const_iterator first, const_iterator last) {
    const ModelElement owner(this->m_owner);
    const meta::Property opposite(this->m_inverseProperty);
    auto at = first;
    try {
        for (; at != last; ++at) upkeepRemoved(X(*at), owner, opposite, false);
    } catch (...) {
        restoreUpTo(first, at, [&](const X& member, std::size_t) {
            if (!member.getImpl()->isProxy()) this->m_owner->_inverseAddThis(member, opposite, false);
        });
        throw;
    }
}

template <class X>
void UnorderedElementSet<X>::disassociateRange(const_iterator first, const_iterator last) {
    // The containers the members had, noted before each one is cleared.
    std::vector<std::pair<ModelElement::Impl*, meta::Property::Impl*>> had;
    auto at = first;
    try {
        for (; at != last; ++at) {
            const X leaving(*at);
            ModelElement::Impl* e = leaving.getImpl();
            had.emplace_back(e->getContainer(), e->getContainingProperty());
            if (!e->isProxy()) e->basicSetContainer(nullptr, meta::Property(), ModelElement::Impl::NO_INDEX);
        }
    } catch (...) {
        restoreUpTo(first, at, [&](const X& member, std::size_t i) {
            if (!member.getImpl()->isProxy())
                member.getImpl()->basicSetContainer(had[i].first, meta::Property(had[i].second),
                                                    ModelElement::Impl::NO_INDEX);
        });
        throw;
    }
}

template <class X>
std::vector<ModelElement> UnorderedElementSet<X>::getAllValues() const {
    std::vector<ModelElement> out;
    out.reserve(this->m_values.size());
    for (const X& member : this->m_values) out.push_back(member);
    return out;
}

template <class X>
void UnorderedElementSet<X>::basicAdd(const ModelElement& element) {
    // An empty handle is no element: it is never stored.
    if (!element.getImpl()) return;
    const X member(element);
    AbstractOwnedCollection::Operation op(*this);
    // A member already there changes nothing: its inverse, putting back a
    // member that is there, does nothing either; neither keeps a copy of the set.
    this->modifying({contains(member) ? AbstractOwnedCollection::Undo::Kind::PutBack
                                      : AbstractOwnedCollection::Undo::Kind::Take,
                     0, member});
    this->m_values.insert(member);
    op.commit();
}

template <class X>
void UnorderedElementSet<X>::basicRemove(const ModelElement& element) {
    const X member(element);
    AbstractOwnedCollection::Operation op(*this);
    // A stranger's removal changes nothing, and its inverse, taking out an
    // element that is not there, does nothing either.
    this->modifying({contains(member) ? AbstractOwnedCollection::Undo::Kind::PutBack
                                      : AbstractOwnedCollection::Undo::Kind::Take,
                     0, member});
    this->m_values.erase(member);
    op.commit();
}

template <class X>
void UnorderedElementSet<X>::undoChange(const AbstractOwnedCollection::Undo& undo) {
    switch (undo.kind) {
        case AbstractOwnedCollection::Undo::Kind::Take:
            if (undo.position == Base::kPendingSide)
                this->takePending(undo.element);
            else
                this->m_values.erase(X(undo.element));
            return;
        case AbstractOwnedCollection::Undo::Kind::PutBack:
            if (undo.position == Base::kPendingSide)
                this->putBackPending(undo.element);
            else
                this->m_values.insert(X(undo.element));
            return;
        default:
            AbstractOwnedCollection::undoChange(undo);
    }
}

template <class X>
bool UnorderedElementSet<X>::insertResolved(ModelElement element) {
    if (!element.getImpl()) return false;
    return this->m_values.insert(X(element)).second;
}

// ---------------------------------------------------------------------------
// The wrapper.

template <class X>
X WrapperInterface<UnorderedElementSet<X>>::admit(const ModelElement& element, OnMismatch onMismatch) {
    const ModelElement::Impl* e = element.getImpl();
    if (!e || !e->isValid()) return X();
    const meta::Class& cls = e->getMetaClass();
    const meta::Class& expected = X::metaClass();
    if (cls.getImpl() && cls.getImpl()->conformsTo(expected)) return X(element);
    if (onMismatch == OnMismatch::Raise)
        reportException(rz0::messages::CannotAddIncompatibleTypes(
            cls.getImpl() ? cls.getImpl()->getQualifiedName() : std::u16string(),
            expected.getImpl() ? expected.getImpl()->getQualifiedName() : std::u16string()));
    return X();
}

template <class X>
void WrapperInterface<UnorderedElementSet<X>>::genericAdd(const ModelElement& element) {
    const X admitted = admit(element, OnMismatch::Raise);
    if (admitted.getImpl()) m_collection->insert(admitted);
}

template <class X>
void WrapperInterface<UnorderedElementSet<X>>::genericRemove(const ModelElement& element) {
    const X admitted = admit(element, OnMismatch::Raise);
    if (!admitted.getImpl()) return;
    // A proxy is pending, or a member when basicAdd took it as one: it leaves
    // whichever it is, so that genericContains and genericRemove agree.
    if (admitted.getImpl()->isProxy()) m_collection->removeProxy(admitted);
    const auto at = m_collection->find(admitted);
    if (at != m_collection->end()) m_collection->erase(at);
}

template <class X>
void WrapperInterface<UnorderedElementSet<X>>::genericClear() {
    m_collection->erase(m_collection->begin(), m_collection->end());
    m_collection->clearProxies();
}

template <class X>
bool WrapperInterface<UnorderedElementSet<X>>::genericContains(const ModelElement& element) const {
    const X admitted = admit(element, OnMismatch::Ignore);
    return admitted.getImpl() && m_collection->contains(admitted);
}

}  // namespace rz::zero
