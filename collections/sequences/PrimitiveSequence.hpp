// The ordered collection of UUID values `rz::zero::PrimitiveSequence<uuid>` that
// holds the multi-valued UUID properties of the command elements, with its
// index-based type-erased adapter. The values name diagram elements; they are
// not element references.
#pragma once

#include "rz/Collections.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/Export.hpp"

#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace rz::zero {

namespace internal {

/// A position in the vector of a value sequence.
template <class T, bool Const>
class SequenceIteratorPrimitive {
public:
    using Base =
        std::conditional_t<Const, typename std::vector<T>::const_iterator, typename std::vector<T>::iterator>;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    SequenceIteratorPrimitive() = default;
    explicit SequenceIteratorPrimitive(Base at) : m_at(at) {}

    reference operator*() const { return *m_at; }
    pointer operator->() const { return &*m_at; }
    SequenceIteratorPrimitive& operator++() {
        ++m_at;
        return *this;
    }
    SequenceIteratorPrimitive& operator--() {
        --m_at;
        return *this;
    }
    SequenceIteratorPrimitive& operator+=(difference_type n) {
        m_at += n;
        return *this;
    }
    friend SequenceIteratorPrimitive operator+(SequenceIteratorPrimitive it, difference_type n) {
        return it += n;
    }
    friend difference_type operator-(const SequenceIteratorPrimitive& a, const SequenceIteratorPrimitive& b) {
        return a.m_at - b.m_at;
    }
    friend bool operator==(const SequenceIteratorPrimitive& a, const SequenceIteratorPrimitive& b) {
        return a.m_at == b.m_at;
    }
    Base base() const { return m_at; }

private:
    Base m_at{};
};

}  // namespace internal

extern template class QORV_VD_COMMAND_API
    PrimitiveCollection<boost::uuids::uuid, std::vector<boost::uuids::uuid>>;

/// An ordered value collection; defined for the value types that have one.
template <class T>
class PrimitiveSequence;

template <>
class QORV_VD_COMMAND_API PrimitiveSequence<boost::uuids::uuid>
    : public PrimitiveCollection<boost::uuids::uuid, std::vector<boost::uuids::uuid>> {
public:
    using value_type = boost::uuids::uuid;
    using iterator = internal::SequenceIteratorPrimitive<value_type, false>;
    class SequenceInterface;

    /// An empty sequence of `owner`'s `property` (owner null for a detached
    /// copy); unique when the property is.
    PrimitiveSequence(ModelElement::CollectionPrivateTag, ModelElement::Impl* owner,
                      meta::Property::Impl* property);
    ~PrimitiveSequence() override;

    /// The framework's primitive type "UUID" (an empty handle while the
    /// registry has none; the next call looks again).
    meta::Type getCollectionType() const override;
    std::vector<Value> getAllValues() const override;
    void genericAdd(const Value& value) override;
    void genericRemove(const Value& value) override;
    GenericPrimitiveInterface* getGenericInterface() const override;
    std::int32_t getKind() const override { return SEQUENCE; }
    /// The inverses the sequence names: an append, an insertion, a removal
    /// (with the UUID removed) and a replacement (with the UUID replaced).
    void undoChange(const Undo& undo) override;

    /// Appends the UUID; a unique sequence skips one it holds.
    void push_back(const value_type& uuid);
    /// Removes the value at `position`; answers the position that follows.
    iterator erase(const iterator& position);

    iterator begin() { return iterator(m_values.begin()); }
    iterator end() { return iterator(m_values.end()); }
    bool isUnique() const noexcept { return m_unique; }

private:
    friend class SequenceInterface;
    std::vector<value_type>::iterator find(const value_type& uuid);

    std::unique_ptr<SequenceInterface> m_genericInterface;
    bool m_unique = false;
};

/// Index-based type-erased access to one UUID sequence.
class QORV_VD_COMMAND_API PrimitiveSequence<boost::uuids::uuid>::SequenceInterface
    : public GenericPrimitiveSequenceInterface {
public:
    explicit SequenceInterface(PrimitiveSequence* collection) noexcept : m_collection(collection) {}
    ~SequenceInterface() override;

    Value genericAt(unsigned long index) override;
    void genericInsert(const Value& value, unsigned long index) override;
    void genericReplace(const Value& value, unsigned long index) override;
    void genericRemoveAt(unsigned long index) override;
    std::int32_t genericIndexOf(const Value& value) const override;

    PrimitiveSequence* getCollection() const noexcept { return m_collection; }

private:
    PrimitiveSequence* m_collection;
};

}  // namespace rz::zero
