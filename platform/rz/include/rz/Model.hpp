// Models and transactions. A model holds its elements by UUID; every change of an
// element is announced inside a transaction of its model, which records old
// values through the element's storage so that it can be rolled back or undone.
#pragma once

#include "rz/ChunkedStack.hpp"
#include "rz/Hashers.hpp"
#include "rz/ModelElement.hpp"
#include "rz/PointerSet.hpp"
#include "rz/Value.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <algorithm>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rz::zero {

enum class FindElementBehavior : std::int32_t { Default = 0, ValidOnly = 1 };

/// What a model tells its listeners.
struct ModelListener {
    virtual ~ModelListener() = default;
    virtual void created(ModelElement::Impl&) {}
    virtual void modifying(ModelElement::Impl&, std::uint64_t /*index*/) {}
    virtual void destroyed(ModelElement::Impl&) {}
    virtual void committed() {}
    virtual void rolledBack() {}
};

/// An open transaction. Destroying one that was not committed rolls back what it
/// and its committed inner transactions did.
class Transaction {
public:
    Transaction(Transaction&& o) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    /// Makes the changes final (an inner transaction's merge into the outer one).
    void commit(const boost::optional<Value>& result = boost::none);
    /// False once committed or rolled back, also when an outer transaction
    /// committed or rolled it back with its own.
    bool isOpen() const noexcept;

private:
    friend class Model::Impl;
    Transaction(Model::Impl* model, std::size_t depth) noexcept : m_model(model), m_depth(depth) {}
    // The model while the frame is open: a model keeps itself alive while any
    // of its frames is open, and clears this when the frame ends, so a
    // transaction never reaches a model that has gone.
    Model::Impl* m_model;
    std::size_t m_depth;
    bool m_done = false;
};

/// Controls whether a model may change: frozen unless a Thawer lives.
class Model::Freezer {
public:
    explicit Freezer(bool frozen) : m_frozen(frozen) {}
    Thawer thaw();
    bool isFrozen() const noexcept { return m_frozen && m_thaws == 0; }

private:
    friend class Thawer;
    bool m_frozen;
    int m_thaws = 0;
};

class Model::Thawer {
public:
    Thawer(Thawer&& o) noexcept : m_freezer(std::exchange(o.m_freezer, nullptr)) {}
    Thawer& operator=(Thawer&&) = delete;
    ~Thawer() {
        if (m_freezer) --m_freezer->m_thaws;
    }

private:
    friend class Freezer;
    explicit Thawer(Freezer* f) : m_freezer(f) { ++m_freezer->m_thaws; }
    Freezer* m_freezer;
};

class Model::Impl : public ElementImpl {
public:
    /// A handle to this model that holds no reference, lent to code that wants
    /// a `const Model&` while the model is known to be alive (it saves the two
    /// atomic operations of a counted handle). Never copy it past the model.
    const Model& lentHandle() const noexcept { return m_lent; }
    /// The identity of the model in proxy identities and the model table.
    const std::u16string& identity() const noexcept { return m_identity; }
    /// A model whose identity is `identity`, from the process-wide table.
    static Model findByIdentity(const std::u16string& identity);

    /// The element with the UUID; ValidOnly skips an invalid one. Empty when none.
    ModelElement findElement(const boost::uuids::uuid& uuid,
                             FindElementBehavior behavior = FindElementBehavior::Default) const;
    std::size_t size() const noexcept { return m_elements.size(); }
    /// Every element of the model, in no particular order.
    std::vector<ModelElement> elements() const;

    /// Opens a transaction; nested inside an open one when there is one. During a
    /// restore it answers an inert transaction that records nothing.
    Transaction beginTransaction(bool flag = false);
    bool inTransaction() const noexcept { return !m_frames.empty(); }
    std::size_t transactionDepth() const noexcept { return m_frames.size(); }
    class Change;
    /// True while a rollback or undo restores old values.
    bool isRestoring() const noexcept { return m_restoring; }

    /// Undoes the last committed outermost transaction; false when there is none.
    /// A frozen model refuses it, as any other change.
    bool undo();
    bool canUndo() const noexcept;
    /// Drops the records of committed transactions: nothing before can be undone.
    void forgetHistory() noexcept;
    /// Whether committed transactions are kept for undo (the default). A model
    /// that keeps none, such as the meta registry's, drops each record at commit.
    void setKeepsHistory(bool keep) noexcept {
        m_keepsHistory = keep;
        if (!keep) forgetHistory();
    }

    Freezer& getFreezer() noexcept { return m_freezer; }

    void addListener(ModelListener* l);
    void removeListener(ModelListener* l);

    // Called by elements.
    void elementCreated(ModelElement::Impl& e);
    /// `undo`, when not null, is the inverse of a change of an owned collection.
    void elementModifying(ModelElement::Impl& e, std::uint64_t index, const CollectionUndo* undo = nullptr);
    /// Records, once per transaction, the container `e` has before it changes.
    void elementContainerChanging(ModelElement::Impl& e);
    void elementDestroyed(ModelElement::Impl& e);
    /// The old values recorded for `e` by the innermost open transaction that
    /// copied any (the base frame's storage, unless a nested frame took a
    /// snapshot of a value already changed), or null.
    ModelElement::Impl::Storage* currentStorage(const ModelElement::Impl& e) const;
    /// The old values recorded for `e` by the last committed transaction, or null.
    ModelElement::Impl::Storage* lastCommittedStorage(const ModelElement::Impl& e) const;

    struct Target;
    struct Record;
    struct Step;
    struct History;

private:
    friend class Model;
    friend class Transaction;
    explicit Impl(bool frozen);
    ~Impl() override;

    /// Tells every listener, also those that a listener adds or removes while
    /// it is told; allocates only beyond a handful of listeners.
    template <class F>
    void notifyListeners(F&& tell) {
        constexpr std::size_t kInline = 8;
        const std::size_t n = m_listeners.size();
        if (n <= kInline) {
            ModelListener* copy[kInline];
            std::copy(m_listeners.begin(), m_listeners.end(), copy);
            for (std::size_t i = 0; i < n; ++i) tell(*copy[i]);
            return;
        }
        for (ModelListener* l : std::vector<ModelListener*>(m_listeners)) tell(*l);
    }
    /// Removes the innermost frame, telling its transaction that it ended.
    std::unique_ptr<Record> popFrame() noexcept;
    void commitFrame(std::size_t depth);
    void rollbackFrame(std::size_t depth);
    void revertFrame(Record& record);
    /// Restores what `record` destroyed, changed and created; `steps` runs
    /// between the revival and the restore of old values.
    template <class Modified, class Steps>
    void revert(const std::vector<ModelElement>& created, const std::vector<ModelElement>& destroyed,
                Modified& modified, Steps&& steps);
    /// Makes the history's room for created and destroyed elements before
    /// the first is recorded.
    void prepareHistoryLists();
    /// Takes the old value of `index` (or the container) as the transaction's
    /// first change of it needs.
    void capture(ModelElement::Impl& e, const Target& t, const CollectionUndo* undo);
    ModelElement::Impl* stepElement(const Step& step) const noexcept;
    void recycle(std::unique_ptr<Record> record) noexcept;
    /// Gives back the room made for `step` in the frames from `from` up to `to`.
    void releaseRoom(const Step& step, std::size_t from, std::size_t to) noexcept;
    /// The first open frame that records old values of `e`.
    std::size_t firstRecordingFrame(const ModelElement::Impl& e) const;
    void checkChangeable() const;
    /// Makes `e` the model's element of its UUID, displacing another (strong
    /// guarantee).
    void hold(ModelElement::Impl& e);
    /// Takes `e` out of the model's elements, if it is one; the caller holds a
    /// reference of its own.
    bool letGo(ModelElement::Impl& e) noexcept;

    std::u16string m_identity;
    // A handle to this model that holds no reference (see lentHandle).
    Model m_lent;
    /// The model's elements by UUID, one reference held on each.
    struct ElementKeys {
        using Key = boost::uuids::uuid;
        static const Key& key(const ModelElement::Impl* e) noexcept { return e->getUuid(); }
        static std::uint64_t hashKey(const Key& k) noexcept {
            return services::hashers::RZ0Hasher<boost::uuids::uuid>{}(k);
        }
        static std::uint64_t hash(const ModelElement::Impl* e) noexcept { return hashKey(key(e)); }
        static bool same(const Key& a, const Key& b) noexcept { return a == b; }
    };
    detail::KeyedPointerSet<ModelElement::Impl, ElementKeys> m_elements;
    std::vector<std::unique_ptr<Record>> m_frames;
    detail::ChunkedStack<History> m_undo;  // History is complete where the stack is used
    // Emptied records of frames that ended, for the frames to come.
    std::vector<std::unique_ptr<Record>> m_spareRecords;
    std::vector<ModelListener*> m_listeners;
    Freezer m_freezer;
    bool m_restoring = false;
    bool m_keepsHistory = true;
    // Every live element constructed for this model, so that a model that dies
    // first can detach them.
    detail::PointerSet<ModelElement::Impl> m_allElements;
    friend class ModelElement::Impl;

    friend class meta::MetaRegistry;
};

/// One change of one property of an element with the effect of a transaction
/// of its own around it: announced (and its old value taken) when made, final
/// with `commit`. For a caller that runs nothing between the two but the change
/// itself, which leaves the element as it was when it fails (a setter assigning
/// a value whose assignment cannot throw, or a string). With a listener it is a
/// transaction of its own; without one no code could tell the difference, so
/// the change goes straight into the open transaction or, with none open, into
/// the history as a record of its own, without a frame.
class Model::Impl::Change {
public:
    /// Raises what notifyModifying raises (the element no longer valid, the
    /// model frozen) and what taking the old value raises; nothing is recorded.
    Change(Model::Impl& model, ModelElement::Impl& e, std::uint64_t index);
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    /// Makes the change final, once.
    void commit();

private:
    enum class Way : std::uint8_t { Direct, Alone, Nested };
    Model::Impl& m_model;
    ModelElement::Impl& m_element;
    Way m_way = Way::Direct;
    bool m_captured = false;                                 // Alone: the element is recorded
    std::unique_ptr<ModelElement::Impl::Storage> m_storage;  // with its old value, if it keeps one
    boost::optional<Transaction> m_transaction;              // Nested
};

}  // namespace rz::zero
