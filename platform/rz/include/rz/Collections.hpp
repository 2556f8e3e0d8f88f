// Bases of the collections that element properties own: the change bracket
// `AbstractOwnedCollection::Operation`, value collections and their type-erased
// interfaces.
#pragma once

#include "rz/Value.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rz::zero {

class Transaction;

/// Base of every collection owned by an element property.
class AbstractOwnedCollection {
public:
    /// Brackets one change of a collection. On an owner that lives in a model it
    /// opens a transaction of that model and commits it with the bracket, so the
    /// change is recorded even outside a setter. Brackets nest; one destroyed
    /// without commit() abandons its transaction. The bracket of an owner-less
    /// collection (a detached copy) does nothing and costs no call; the
    /// transaction of another is held in place, not on the heap.
    class Operation {
    public:
        explicit Operation(AbstractOwnedCollection& collection) {
            if (collection.m_owner) open(*collection.m_owner);
        }
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        ~Operation() {
            if (m_open) close();
        }
        void commit() {
            if (m_committed) return;
            m_committed = true;
            if (m_open) commitTransaction();
        }

    private:
        void open(ModelElement::Impl& owner);
        void commitTransaction();
        /// Ends the transaction: a rollback unless it was committed.
        void close() noexcept;
        Transaction& transaction() noexcept;

        /// Room for a Transaction (its size is checked where it is complete).
        static constexpr std::size_t kTransactionRoom = 4 * sizeof(void*);
        alignas(void*) std::byte m_transaction[kTransactionRoom];
        bool m_open = false;
        bool m_committed = false;
    };

    AbstractOwnedCollection(ModelElement::Impl* owner, meta::Property::Impl* property) noexcept;
    AbstractOwnedCollection(const AbstractOwnedCollection&) = delete;
    AbstractOwnedCollection& operator=(const AbstractOwnedCollection&) = delete;
    virtual ~AbstractOwnedCollection();

    virtual meta::Type getCollectionType() const = 0;
    virtual bool empty() const = 0;
    virtual void copyContents(const AbstractOwnedCollection& other) = 0;

    /// Announces, before the first change, that the owner's property changes.
    /// An owner-less collection announces nothing (and makes no call).
    void modifying() {
        if (m_owner) announce();
    }

    /// The inverse of one change (see CollectionUndo).
    using Undo = CollectionUndo;
    /// Announces, as modifying(), a change whose inverse is `undo` (its
    /// collection is set to this one).
    void modifying(Undo undo) {
        if (m_owner) announce(std::move(undo));
    }
    /// Applies an inverse given to modifying(Undo), raw: no upkeep, no
    /// announcement. Only the model's rollback calls it, with the collection as
    /// it was right after the change (later changes undone first).
    virtual void undoChange(const Undo& undo);

    const meta::Property& getCollectionProperty() const noexcept { return m_property; }
    ModelElement::Impl* getOwner() const noexcept { return m_owner; }

protected:
    ModelElement::Impl* m_owner;
    meta::Property m_property;

private:
    void announce();
    void announce(Undo undo);
};

/// Base of the type-erased interfaces of value collections.
class GenericPrimitiveInterface {
public:
    virtual ~GenericPrimitiveInterface();
};

/// Index-based type-erased access to a value sequence.
class GenericPrimitiveSequenceInterface : public GenericPrimitiveInterface {
public:
    virtual Value genericAt(unsigned long index) = 0;
    virtual void genericInsert(const Value& v, unsigned long index) = 0;
    virtual void genericReplace(const Value& v, unsigned long index) = 0;
    virtual void genericRemoveAt(unsigned long index) = 0;
    virtual std::int32_t genericIndexOf(const Value& v) const = 0;
};

/// Base of the collections of values (not element references).
class AbstractPrimitiveCollection : public AbstractOwnedCollection {
public:
    using AbstractOwnedCollection::AbstractOwnedCollection;
    /// 1 sequence, 2 associative, anything else a set.
    enum Kind : std::int32_t { SET = 0, SEQUENCE = 1, ASSOCIATIVE = 2 };

    virtual void clear() = 0;
    virtual std::uint64_t size() const = 0;
    virtual std::vector<Value> getAllValues() const = 0;
    virtual void genericAdd(const Value& v) = 0;
    virtual void genericRemove(const Value& v) = 0;
    virtual GenericPrimitiveInterface* getGenericInterface() const { return nullptr; }
    virtual std::int32_t getKind() const = 0;
};

/// A value collection over container C of T. Every change runs in an Operation.
template <class T, class C>
class PrimitiveCollection : public AbstractPrimitiveCollection {
public:
    using AbstractPrimitiveCollection::AbstractPrimitiveCollection;

    /// The property's type (the type of each value).
    meta::Type getCollectionType() const override;
    bool empty() const override { return m_values.empty(); }
    void copyContents(const AbstractOwnedCollection& other) override {
        copyValues(static_cast<const PrimitiveCollection&>(other));
    }
    void clear() override {
        Operation op(*this);
        modifying();
        m_values.clear();
        op.commit();
    }
    /// Appends only: values are not element references.
    void undoChange(const Undo& undo) override {
        if (undo.kind != Undo::Kind::DropFrom) AbstractOwnedCollection::undoChange(undo);
        if (undo.position < m_values.size())
            m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(undo.position), m_values.end());
    }
    std::uint64_t size() const override { return m_values.size(); }
    std::vector<Value> getAllValues() const override {
        std::vector<Value> out;
        out.reserve(m_values.size());
        for (const auto& v : m_values) out.push_back(box(v));
        return out;
    }
    /// Replaces the values by a copy of `other`'s (a no-op for the collection
    /// itself). Strong guarantee: the copy is made before anything changes.
    void copyValues(const PrimitiveCollection& other) {
        if (&other == this) return;
        C copy(other.m_values);
        Operation op(*this);
        modifying();
        m_values.swap(copy);
        op.commit();
    }

    const C& values() const noexcept { return m_values; }
    C m_values;

protected:
    /// Boxes one value as a single value of the collection's type.
    Value box(const T& v) const { return Value::make<T>(getCollectionType(), v); }
};

}  // namespace rz::zero
