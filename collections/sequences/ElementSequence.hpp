// The ordered collection of element references `rz::zero::ElementSequence<X>`,
// its position type and its type-erased adapter. A multi-valued ordered
// reference property holds its values in one: the sequence keeps the opposite
// end or the containment of its entries in step on its ordinary operations,
// may refuse duplicates, and holds proxies in place until they resolve.
//
// X is an element handle with one field (the implementation pointer) that
// derives from rz::zero::ModelElement, is constructible from a ModelElement
// (`explicit X(const ModelElement&)`), and has a static `metaClass()`.
// The sequences the library itself uses are instantiated once, in the library
// (RZ_ZERO_ELEMENT_SEQUENCE_EXTERN here, RZ_ZERO_ELEMENT_SEQUENCE_INSTANTIATE in
// ElementSequenceImpl.hpp); a sequence over any other X needs the definitions
// of ElementSequenceImpl.hpp where it is used.
#pragma once

#include "collections/sequences/ElementValue.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/SaturatedBloomFilter.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/Export.hpp"
#include "schema/errors/Messages.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace rz::zero {

namespace sequences {
/// Entries above which a unique sequence keeps a Bloom filter for membership
/// tests; below it the plain scan of implementation pointers is faster.
inline constexpr std::size_t kDefaultBloomFilterThreshold = 256;
/// The threshold in force (process-wide).
QORV_VD_COMMAND_API std::size_t bloomFilterThreshold() noexcept;
/// Changes the threshold for sequences that grow from now on; tests and
/// benchmarks use it to run sequences with and without a filter.
QORV_VD_COMMAND_API void setBloomFilterThreshold(std::size_t entries) noexcept;
}  // namespace sequences

/// A reference collection over container C of X handles. Its raw clear and copy
/// skip the upkeep of the other side of the references.
template <class X, class C>
class TypedReferenceCollection : public ReferenceCollection {
public:
    using ReferenceCollection::ReferenceCollection;

    /// X's class, as a new counted handle.
    meta::Type getCollectionType() const override { return meta::Type(X::metaClass()); }
    bool empty() const override { return m_values.empty(); }
    /// Announces the change and releases every entry; no bracket of its own.
    void basicClear() override {
        modifying();
        m_values.clear();
    }
    /// Replaces the entries by counted copies of the other collection's, which
    /// must hold the same X. The copy is made before anything changes, so a
    /// failing copy leaves the entries as they were; a copy from the collection
    /// itself changes nothing.
    void basicCopyValues(const ReferenceCollection& other) override {
        const auto& source = static_cast<const TypedReferenceCollection&>(other);
        if (&source == this) return;
        C copy(source.m_values);
        Operation op(*this);
        modifying();
        m_values.swap(copy);
        op.commit();
    }

    C m_values;
};

/// The entries stand in `m_values` in order, each a non-null handle holding one
/// reference, with nothing else in the vector: callers read the number of
/// entries and the first entry from it directly, and a copy reads another
/// sequence's vector as it stands.
template <class X>
class ElementSequence : public TypedReferenceCollection<X, std::vector<X>> {
    using Base = TypedReferenceCollection<X, std::vector<X>>;

public:
    class iterator;
    class GenericSequence;
    /// A slot of the vector itself.
    using Slot = typename std::vector<X>::iterator;

    /// An empty sequence of `owner`'s `property` (owner null for a detached
    /// copy), with its adapter, no opposite end and no filter.
    ElementSequence(ModelElement::Impl* owner, meta::Property::Impl* property, bool unique);
    ~ElementSequence() override = default;

    std::vector<ModelElement> getAllValues() const override;
    std::vector<ModelElement> getAllValuesAndProxies() const override;
    void replaceProxy(const ModelElement& element, unsigned long index) override;
    void resolveAll() override;
    void resolveLocal() override;
    void basicAdd(const ModelElement& element) override;
    void basicRemove(const ModelElement& element) override;
    void basicClear() override;
    void basicCopyValues(const ReferenceCollection& other) override;
    /// Drops appended entries, removes an inserted one or puts a removed one
    /// back, with the filter kept in step.
    using Undo = AbstractOwnedCollection::Undo;
    void undoChange(const Undo& undo) override;
    bool basicContainsProxyTo(const ModelElement& element) override;
    /// Puts `element` at `position` with the upkeep of both elements. The caller
    /// (iterator::set) has tested the element already.
    virtual void replace(Slot position, const X& element);

    bool contains(const X& element) const;
    /// Appends a valid element (a unique sequence skips one it holds).
    void add(const X& element);
    /// Inserts a valid element before `position`; answers where it stands.
    iterator insert(iterator position, const X& element);
    /// Removes the element at `position`; answers the position that follows.
    iterator erase(iterator position);
    void erase(iterator first, iterator last);
    /// The per-element step of the range erase.
    template <class Step>
    Step disassociateRange(iterator first, iterator last, Step step);
    /// Puts the element a proxy at `position` stands for in its place, when it
    /// resolves and the opposite end agrees. No bracket, no upkeep.
    void resolveProxyAt(Slot position);

    iterator begin() noexcept;
    iterator end() noexcept;
    /// The position of entry `index`; the caller keeps it within the sequence.
    iterator positionAt(std::size_t index) noexcept;
    std::size_t size() const noexcept { return this->m_values.size(); }
    bool isUnique() const noexcept { return m_unique; }
    const SaturatedBloomFilter* getBloomFilter() const noexcept { return m_bloomFilter.get(); }

private:
    struct Disassociate;

    static ModelElement::Impl* implOf(const ModelElement& handle) noexcept { return handle.getImpl(); }
    static const boost::uuids::uuid& uuidOf(const ModelElement& handle) noexcept {
        return handle.getImpl()->getUuid();
    }
    Slot slotOf(X* slot) noexcept { return this->m_values.begin() + (slot - this->m_values.data()); }

    /// The index of the first entry that holds `e`, or the size. Four entries
    /// at a time, with one branch for the four: a small unique sequence scans
    /// itself on every addition.
    std::size_t find(const ModelElement::Impl* e) const noexcept {
        const X* s = this->m_values.data();
        const std::size_t n = this->m_values.size();
        std::size_t i = 0;
        auto at = [&](std::size_t k) { return static_cast<unsigned>(implOf(s[k]) == e); };
        for (; i + 4 <= n; i += 4)
            if (at(i) | at(i + 1) | at(i + 2) | at(i + 3)) break;
        for (; i < n; ++i)
            if (implOf(s[i]) == e) return i;
        return n;
    }
    /// Removes entry `index`, the entries behind it moving down one place. The
    /// handle leaves the vector before it is released, so that what its release
    /// sets off finds the sequence in order.
    void removeEntry(std::size_t index) noexcept {
        std::vector<X>& values = this->m_values;
        X leaving = std::move(values[index]);
        ModelElement::closeGap(values.data() + index, values.data() + values.size());
        values.pop_back();
    }
    /// Inserts `element` at `index`, the entries from there on moving up one
    /// place; the vector has room for it (reserveOneMore).
    void insertEntry(std::size_t index, X element) noexcept {
        std::vector<X>& values = this->m_values;
        assert(values.size() < values.capacity());
        values.emplace_back();
        ModelElement::openGap(values.data() + index, values.data() + values.size());
        values[index] = std::move(element);
    }
    /// Makes room for one more entry, growing the vector as push_back would, so
    /// that an insertion announced next cannot fail half-way.
    void reserveOneMore() {
        std::vector<X>& values = this->m_values;
        if (values.size() == values.capacity()) values.reserve(std::max<std::size_t>(1, 2 * values.size()));
    }
    bool hasOppositeEnd() const noexcept { return this->m_inverseProperty != nullptr; }
    void upkeepAdded(const X& element);
    /// The filter's key of an element, taken once per operation that both tests
    /// and adds it; 0 (unused) when the sequence has no filter. The key's block
    /// is fetched from here, so that the operation's other first steps overlap
    /// with what in a large filter is a cache miss.
    std::uint64_t filterKeyOf(const ModelElement& e) const noexcept {
        if (!m_bloomFilter) return 0;
        const std::uint64_t key = SaturatedBloomFilter::key(uuidOf(e));
        m_bloomFilter->prefetch(key);
        return key;
    }
    /// contains() with the element's filter key already taken.
    bool containsKeyed(const X& element, std::uint64_t key) const;
    /// basicAdd() with the element's filter key already taken.
    void appendKeyed(const X& element, std::uint64_t key);
    bool oppositeHoldsOwner(const X& element) const;

    // The filter, when present, counts the UUID of every entry, proxies
    // included, so that removing an entry never takes out a UUID it lacks.
    void filterAdd(const ModelElement& e) noexcept {
        if (m_bloomFilter) m_bloomFilter->add(uuidOf(e));
    }
    void filterRemove(const ModelElement& e) noexcept {
        if (m_bloomFilter) m_bloomFilter->remove(uuidOf(e));
    }
    void filterExchange(const ModelElement& out, const ModelElement& in) noexcept {
        filterRemove(out);
        filterAdd(in);
    }
    /// After the sequence grew: creates the filter past the threshold, rebuilds
    /// it larger once it holds more entries than it was sized for, and afresh
    /// once saturated counters wear it out. Inline: it runs on every addition
    /// and almost always finds nothing to do.
    void filterAfterGrowth() noexcept {
        const std::size_t n = size();
        if (m_bloomFilter ? n > m_bloomFilter->capacity() || m_bloomFilter->isWorn()
                          : m_unique && n > sequences::bloomFilterThreshold())
            rebuildFilter();
    }
    /// After the entries were replaced wholesale.
    void filterAfterReset() noexcept;
    void rebuildFilter() noexcept;

    /// A filter is made for this many times the entries it starts with. A
    /// rebuild reads every entry's element for its UUID, an access that a large
    /// sequence mostly misses in cache; with a step of g a sequence grown to n
    /// entries has read about n * g / (g - 1) elements for it, and keeps four
    /// bytes of filter per entry of room (8: up to 32 bytes per entry just after
    /// a rebuild, 4 just before the next).
    static constexpr std::size_t kFilterGrowth = 8;

    bool m_unique;
    std::unique_ptr<SaturatedBloomFilter> m_bloomFilter;
};

/// A position in one sequence: the sequence and the index of an entry (or of
/// the end). Reading through it resolves a proxy held at the entry first.
template <class X>
class ElementSequence<X>::iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = X;
    using difference_type = std::ptrdiff_t;
    using pointer = X*;
    using reference = X&;

    iterator() noexcept = default;
    iterator(ElementSequence* sequence, std::size_t index) noexcept
        : m_sequence(sequence), m_index(static_cast<difference_type>(index)) {}

    /// The handle stored at the position, after resolving a proxy there.
    X& operator*() const;
    X* operator->() const { return &**this; }
    X operator[](difference_type n) const { return *(*this + n); }
    /// A counted copy of the handle at the position, after resolving a proxy there.
    X get() const { return **this; }
    /// Puts `element` at the position, with the tests that replace leaves to its
    /// caller: CannotAddNonExistentObject for an invalid element and, in a unique
    /// sequence, CannotAddSecondObject for one held elsewhere.
    void set(const X& element) const;

    ElementSequence* sequence() const noexcept { return m_sequence; }
    std::size_t index() const noexcept { return static_cast<std::size_t>(m_index); }
    /// The slot of the entry; valid until the sequence next changes.
    X* slot() const noexcept { return m_sequence->m_values.data() + index(); }

    iterator& operator++() noexcept {
        ++m_index;
        return *this;
    }
    iterator operator++(int) noexcept {
        iterator old = *this;
        ++m_index;
        return old;
    }
    iterator& operator--() noexcept {
        --m_index;
        return *this;
    }
    iterator operator--(int) noexcept {
        iterator old = *this;
        --m_index;
        return old;
    }
    iterator& operator+=(difference_type n) noexcept {
        m_index += n;
        return *this;
    }
    iterator& operator-=(difference_type n) noexcept {
        m_index -= n;
        return *this;
    }
    friend iterator operator+(iterator it, difference_type n) noexcept { return it += n; }
    friend iterator operator+(difference_type n, iterator it) noexcept { return it += n; }
    friend iterator operator-(iterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) noexcept {
        return a.m_index - b.m_index;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.m_index == b.m_index; }
    friend auto operator<=>(const iterator& a, const iterator& b) noexcept { return a.m_index <=> b.m_index; }

private:
    ElementSequence* m_sequence = nullptr;
    difference_type m_index = 0;
};

/// The sequence's type-erased adapter: admits an element whose class conforms
/// to X and hands it to the typed operation.
template <class X>
class ElementSequence<X>::GenericSequence : public GenericSequenceInterface {
public:
    explicit GenericSequence(ElementSequence* collection) noexcept : m_collection(collection) {}

    std::uint64_t size() const override { return m_collection->size(); }
    void genericAdd(const ModelElement& element) override;
    void genericEnsureAt(const ModelElement& element, unsigned long index) override;
    void genericRemove(const ModelElement& element) override;
    void genericClear() override;
    void basicClear() override { m_collection->basicClear(); }
    bool genericContains(const ModelElement& element) const override;
    ModelElement genericAt(unsigned long index) override;
    void genericInsert(const ModelElement& element, unsigned long index) override;
    void genericReplace(const ModelElement& element, unsigned long index) override;
    void genericRemoveAt(unsigned long index) override;
    std::int32_t genericIndexOf(const ModelElement& element) const override;

    ElementSequence* getCollection() const noexcept { return m_collection; }

private:
    enum class OnMismatch { Raise, Ignore };
    /// The element gate: an X handle on the element, or an empty handle when the
    /// element is null, invalid, or (for lookups) of a class that is not X's.
    /// Adding and removing raise CannotAddIncompatibleTypes for such a class.
    static X admit(const ModelElement& element, OnMismatch onMismatch);

    ElementSequence* m_collection;
};

}  // namespace rz::zero

/// Declares, in a header, that the sequence over X is instantiated in the library.
#define RZ_ZERO_ELEMENT_SEQUENCE_EXTERN(X)                                                           \
    extern template class QORV_VD_COMMAND_API rz::zero::TypedReferenceCollection<X, std::vector<X>>; \
    extern template class QORV_VD_COMMAND_API rz::zero::ElementSequence<X>;
