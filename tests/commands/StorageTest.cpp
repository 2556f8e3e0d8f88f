// Change storage and revert of every class: the sizes of its change record and
// storage, saving, restoring, comparing and reading old values by the rules of
// each property kind (one table over the own properties), and the whole path
// through the model: rollback, commit and undo, and the marks left at commit.
#include "Support.hpp"

#include "schema/errors/Messages.hpp"

#include <algorithm>
#include <memory>

namespace cmdtest {
namespace {

using FrameworkStorage = ModelElement::Impl::Storage;
using BaseStorage = Command::Impl::Storage;
using vc::detail::CommandSequence;
using vc::detail::UuidSequence;
using Uuid = boost::uuids::uuid;

// The cast is unchecked, so the case must be of kind "uuid_seq"; uuidSequencesOf and
// uuidSequenceCases filter for that. The result refers to the element's own sequence, so pushing
// to or erasing from it changes the element.
UuidSequence& uuids(const SequenceCase& c, const ModelElement& e) {
    return *static_cast<UuidSequence*>(c.getMutable(e));
}

// Three distinct values let the rounds overlap: {a, b} and {b, c} share b, so a restore that
// merely added or merely removed entries would not give the old list back.
const Uuid kA = uuidOf("0000000a-0000-4000-8000-00000000000a");
const Uuid kB = uuidOf("0000000b-0000-4000-8000-00000000000b");
const Uuid kC = uuidOf("0000000c-0000-4000-8000-00000000000c");

// The result points into `all`, which must therefore outlive it; a temporary vector passed here
// would leave dangling pointers.
template <class Case>
std::vector<const Case*> casesOf(const std::vector<Case>& all, const Class& cls) {
    std::vector<const Case*> out;
    for (const Case& c : all)
        if (c.cls() == cls) out.push_back(&c);
    return out;
}

// Drops the sequence cases of other kinds, which uuids() must not be given. A composite's command
// list is handled by hand in setAll instead.
std::vector<const SequenceCase*> uuidSequencesOf(const Class& cls) {
    std::vector<const SequenceCase*> out = casesOf(sequenceCases(), cls);
    out.erase(
        std::remove_if(out.begin(), out.end(), [](const SequenceCase* c) { return c->kind != "uuid_seq"; }),
        out.end());
    return out;
}

/// Every property of an element as the reflective read answers it: single
/// values boxed, UUID sequences by their values, element lists by their
/// entries. Two states are equal when every property holds the same.
struct State {
    // Filled in the order of getAllProperties with collections skipped, so a position here is not
    // a property index; a reader has to count the single-valued properties along.
    std::vector<Value> singles;
    std::vector<std::vector<Uuid>> uuidLists;
    std::vector<std::vector<const ModelElement::Impl*>> elementLists;

    // The size test comes first because the loop indexes both vectors by a's size. The counts are
    // compared beside the values, so an empty optional (count 0) differs from an engaged one
    // (count 1) before equals is asked.
    friend bool operator==(const State& a, const State& b) {
        if (a.singles.size() != b.singles.size()) return false;
        for (std::size_t i = 0; i < a.singles.size(); ++i)
            if (a.singles[i].getCount() != b.singles[i].getCount() || !a.singles[i].equals(b.singles[i]))
                return false;
        // Element lists compare by implementation pointer and order: the same commands in another
        // order are a different state, while a change inside a listed command is not seen here.
        return a.uuidLists == b.uuidLists && a.elementLists == b.elementLists;
    }
};

// Takes a snapshot through the reflective read, so base and own properties are covered alike
// without naming any of them. UUIDs and entry pointers are copied out of the collections, which
// keeps an earlier State unaffected by later changes to the element.
State stateOf(const ModelElement& e) {
    State s;
    for (const Property& p : e.getImpl()->getMetaClass().getImpl()->getAllProperties()) {
        Value v = e.getImpl()->getPropertyValue(p, Tag::NO_PROXY_RESOLVE);
        if (!v.getMeta().isCollection()) {
            s.singles.push_back(v);
            continue;
        }
        // The payload is first read as the common collection base; from there dynamic_cast can
        // tell a UUID sequence from a reference collection.
        auto* collection = static_cast<rz::zero::AbstractOwnedCollection*>(v.getPayload());
        if (auto* u = dynamic_cast<UuidSequence*>(collection)) {
            s.uuidLists.push_back(u->m_values);
        } else {
            // The cast to a reference makes a collection that is neither kind throw std::bad_cast,
            // so it cannot drop out of the comparison unnoticed.
            std::vector<const ModelElement::Impl*> entries;
            for (const ModelElement& held :
                 dynamic_cast<rz::zero::ReferenceCollection&>(*collection).getAllValuesAndProxies())
                entries.push_back(held.getImpl());
            s.elementLists.push_back(entries);
        }
    }
    return s;
}

// ---------------------------------------------------------------------------
// Per class.

/// Sets every own property and the base command's to values of round `n`
/// (1 or 2): single values to sample n; UUID sequences to (a, b) in round 1
/// and (b, c) in round 2; a composite's commands likewise, from `pool`.
template <class X>
void setAll(const X& e, int n, const std::vector<Command>& pool = {}) {
    for (const SingleCase* c : casesOf(singleCases(), X::metaClass())) c->set(e, n);
    // Each base value differs between the rounds, for example timestamp 100 and then 200, so the
    // two states differ even for a class that has no own property to set.
    auto* base = e.getImpl();
    base->setDescription(n == 1 ? u"first" : u"second");
    base->setDelta(n == 1 ? u"d1" : u"d2");
    base->setCommandSource(n == 1 ? diagram::editor::command::CommandSource::User
                                  : diagram::editor::command::CommandSource::Replay);
    base->setMergeable(n == 1);
    base->setTimestamp(static_cast<std::uint64_t>(n) * 100);
    // Round 2 edits what round 1 left and must follow it: {a, b} loses its first entry and becomes
    // {b}, then takes c and ends as {b, c}. On an empty sequence the erase at begin() would be
    // undefined behaviour.
    for (const SequenceCase* c : uuidSequencesOf(X::metaClass())) {
        UuidSequence& s = uuids(*c, e);
        if (n == 1) {
            s.push_back(kA);
            s.push_back(kB);
        } else {
            s.erase(s.begin());
            s.push_back(kC);
        }
    }
    // A composite needs a pool of at least three commands, as round 1 takes entries 0 and 1 and
    // round 2 swaps entry 0 for entry 2. The empty default suits the other classes, for which this
    // branch is not compiled.
    if constexpr (std::is_same_v<X, vc::CompositeCommand>) {
        CommandSequence& commands = e->getCommandsMutable();
        if (n == 1) {
            commands.add(pool[0]);
            commands.add(pool[1]);
        } else {
            commands.erase(commands.begin());
            commands.add(pool[2]);
        }
    }
}

// The commands are created in the same model as the element under test. Three are enough for both
// rounds: two to start with and one to come in.
std::vector<Command> commandPool(const Model& model) {
    std::vector<Command> pool;
    for (int i = 0; i < 3; ++i)
        pool.emplace_back(vc::ConfigureModel::create(model, rz::zero::ElementImpl::generateNewUuid()));
    return pool;
}

/// An element of class X in a watched model, beside three commands that a
/// composite's list can take.
template <class X>
class ClassStorage : public ::testing::Test {
protected:
    // The order of the members matters: pool and e are both created from w.model, so w has to be
    // initialized first, and it is destroyed last.
    WatchedModel w;
    const std::vector<Command> pool = commandPool(w.model);
    X e = X::create(w.model, rz::zero::ElementImpl::generateNewUuid());
};
TYPED_TEST_SUITE(ClassStorage, AllClasses, ClassNames);

TYPED_TEST(ClassStorage, TheRecordReachesTheHighestIndexAndTheStorageHoldsEveryProperty) {
    using X = TypeParam;
    const X& e = this->e;
    const std::uint64_t count = X::Impl::PROPERTY_COUNT;
    EXPECT_EQ(count, X::metaClass().getImpl()->getAllProperties().size());

    // createChanges and storageOf hand over objects that the test owns, hence the unique_ptrs.
    // Indices start at 0, so the highest one is the property count less one.
    std::unique_ptr<ModelElement::Impl::Changes> changes(e.getImpl()->createChanges());
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->highestIndex(), count - 1);
    EXPECT_EQ(changes->getUuid(), e.getImpl()->getUuid());

    std::unique_ptr<FrameworkStorage> storage = storageOf(e);
    ASSERT_TRUE(storage);
    EXPECT_NE(dynamic_cast<typename X::Impl::Storage*>(storage.get()), nullptr);
    EXPECT_EQ(storage->propertyCount(), count);
    EXPECT_EQ(storage->getUuid(), e.getImpl()->getUuid());
    EXPECT_EQ(storage->getMetaClass(), X::metaClass());
    for (std::uint64_t i = 0; i < count; ++i) EXPECT_FALSE(storage->isChanged(i)) << i;
}

// Separates saving from marking. Round 1 is saved for all indices and round 2 is then set live, so
// each restore shows by the values that come back which properties it wrote.
TYPED_TEST(ClassStorage, CopyValueAndRestoreOfEveryIndexTouchOnlyTheMarkedProperties) {
    using X = TypeParam;
    const X& e = this->e;
    const std::vector<Command>& pool = this->pool;
    setAll(e, 1, pool);
    const State first = stateOf(e);
    std::unique_ptr<FrameworkStorage> storage = storageOf(e);
    for (std::uint64_t i = 0; i < X::Impl::PROPERTY_COUNT; ++i) e.getImpl()->copyValue(storage.get(), i);
    setAll(e, 2, pool);
    const State second = stateOf(e);
    ASSERT_FALSE(first == second);

    // Unmarked, nothing is restored.
    e.getImpl()->copyStateFromStorage(storage.get());
    EXPECT_TRUE(stateOf(e) == second);

    // The even indices (base ones included), then all: each restore writes back
    // exactly the marked properties.
    for (std::uint64_t i = 0; i < X::Impl::PROPERTY_COUNT; i += 2) storage->setChanged(i);
    e.getImpl()->copyStateFromStorage(storage.get());
    const State mixed = stateOf(e);
    // Advances for single-valued properties alone, in step with State::singles. A property of
    // index 4 is marked and must show its round 1 value, one of index 5 its round 2 value.
    // Collections are left to the full comparison at the end.
    std::size_t single = 0;
    for (const Property& p : X::metaClass().getImpl()->getAllProperties()) {
        if (p.getImpl()->isMultiValued()) continue;
        const bool marked = p.getImpl()->getIndex() % 2 == 0;
        const Value& expected = marked ? first.singles[single] : second.singles[single];
        EXPECT_TRUE(mixed.singles[single].equals(expected)) << narrow(p.getImpl()->getName());
        ++single;
    }
    // The marks on the even indices are still set, so adding the odd ones marks everything and the
    // second restore must give the complete first state, collections included.
    for (std::uint64_t i = 1; i < X::Impl::PROPERTY_COUNT; i += 2) storage->setChanged(i);
    e.getImpl()->copyStateFromStorage(storage.get());
    EXPECT_TRUE(stateOf(e) == first);
}

// Round 1 is set before the transaction begins and is thus the state to return to. The inner block
// ends without a commit, and it is the destruction of `t` that rolls round 2 back.
TYPED_TEST(ClassStorage, ARolledBackTransactionLeavesEveryPropertyAsItWas) {
    using X = TypeParam;
    WatchedModel& w = this->w;
    const X& e = this->e;
    const std::vector<Command>& pool = this->pool;
    setAll(e, 1, pool);
    const State before = stateOf(e);
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        setAll(e, 2, pool);
        ASSERT_FALSE(stateOf(e) == before);
    }
    EXPECT_TRUE(stateOf(e) == before);
    EXPECT_EQ(w.log.rollbacks, 1);
    if constexpr (std::is_same_v<X, vc::CompositeCommand>) {
        // The commands are back in their container, and the one that came in left it.
        EXPECT_EQ(pool[0]->getContainer(), e.getImpl());
        EXPECT_EQ(pool[1]->getContainer(), e.getImpl());
        EXPECT_EQ(pool[2]->getContainer(), nullptr);
    }
}

// The same two rounds, but committed, so the old values have to survive the end of the
// transaction. A single undo must take back the whole of round 2, including the swap of pool[0]
// for pool[2] in a composite.
TYPED_TEST(ClassStorage, ACommittedTransactionIsUndoneToEveryOldValue) {
    using X = TypeParam;
    WatchedModel& w = this->w;
    const X& e = this->e;
    const std::vector<Command>& pool = this->pool;
    setAll(e, 1, pool);
    const State before = stateOf(e);
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        setAll(e, 2, pool);
        t.commit();
    }
    const State after = stateOf(e);
    ASSERT_FALSE(after == before);
    ASSERT_TRUE(w.model.getImpl()->undo());
    EXPECT_TRUE(stateOf(e) == before);
    if constexpr (std::is_same_v<X, vc::CompositeCommand>) {
        EXPECT_EQ(pool[0]->getContainer(), e.getImpl());
        EXPECT_EQ(pool[2]->getContainer(), nullptr);
    }
}

// Sample 1 is set before the transaction so that it is the old value; going to 2 and back to 1
// then touches the property without a net change. The sequences start empty and end empty, which
// matters because an old sequence that held values keeps its mark even when they return.
TYPED_TEST(ClassStorage, AtCommitOnlyTheRealChangesKeepTheirMark) {
    using X = TypeParam;
    WatchedModel& w = this->w;
    const X& e = this->e;
    const std::vector<Command>& pool = this->pool;
    for (const SingleCase* c : casesOf(singleCases(), X::metaClass())) c->set(e, 1);
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        // Every own property changes and comes back; the description really changes.
        for (const SingleCase* c : casesOf(singleCases(), X::metaClass())) {
            c->set(e, 2);
            c->set(e, 1);
        }
        for (const SequenceCase* c : uuidSequencesOf(X::metaClass())) {
            uuids(*c, e).push_back(kA);
            uuids(*c, e).clear();
        }
        if constexpr (std::is_same_v<X, vc::CompositeCommand>) {
            e->getCommandsMutable().add(pool[0]);
            e->getCommandsMutable().erase(e->getCommandsMutable().begin());
        }
        e->setDescription(u"changed");
        e->setTimestamp(9);
        e->setTimestamp(0);
        t.commit();
    }
    FrameworkStorage* committed = w.model.getImpl()->lastCommittedStorage(*e.getImpl());
    ASSERT_NE(committed, nullptr);
    // The base command's properties take the indices below Command::Impl::PROPERTY_COUNT, so this
    // loop covers the class's own ones, a composite's command list included. The two base
    // properties of interest are checked by name after it.
    for (std::uint64_t i = Command::Impl::PROPERTY_COUNT; i < X::Impl::PROPERTY_COUNT; ++i)
        EXPECT_FALSE(committed->isChanged(i)) << i;
    EXPECT_TRUE(committed->isChanged(Command::Impl::DESCRIPTION));
    EXPECT_FALSE(committed->isChanged(Command::Impl::TIMESTAMP));
}

// ---------------------------------------------------------------------------
// Single-valued own properties, by kind.

/// One element of the case's class in a watched model; save() gives it a
/// fresh storage holding the property's present value.
template <class Case>
class CaseStorage : public ::testing::TestWithParam<Case> {
protected:
    // Initialization runs in this order: c refers to the test's parameter, e is created from c in
    // w.model, and p is looked up through c. Derived fixtures may use all of them in their own
    // initializers.
    const Case& c = this->GetParam();
    WatchedModel w;
    ModelElement e = c.create(w.model);
    const Property p = c.property();
    std::unique_ptr<FrameworkStorage> storage;

    /// Saves the property into a new storage, marked as changed when asked.
    void save(bool marked) {
        // Replaces any storage from an earlier save, marks included. Without a mark the value is
        // held but restore() passes it over, which the tests use to tell the two steps apart.
        storage = storageOf(e);
        e.getImpl()->copyValue(storage.get(), c.index);
        if (marked) storage->setChanged(c.index);
    }
    void restore() { e.getImpl()->copyStateFromStorage(storage.get()); }
};

class SingleStorage : public CaseStorage<SingleCase> {};
INSTANTIATE_TEST_SUITE_P(Package, SingleStorage, ::testing::ValuesIn(singleCases()), caseName<SingleCase>);

// Ends on sample 2, not 1, because the second copyValue overwrites the slot in the same storage.
// The mark set before it is still there, so no new setChanged is needed.
TEST_P(SingleStorage, TheOldValueIsACopyWrittenBackOnlyWhenMarked) {
    c.set(e, 1);
    save(false);
    c.set(e, 2);
    restore();
    EXPECT_TRUE(c.holds(e, 2)) << "unmarked";
    storage->setChanged(c.index);
    restore();
    EXPECT_TRUE(c.holds(e, 1));
    // A later save replaces the earlier one.
    c.set(e, 2);
    e.getImpl()->copyValue(storage.get(), c.index);
    c.set(e, 0);
    restore();
    EXPECT_TRUE(c.holds(e, 2));
}

// The storage was filled from `e` but is applied to a different element, so the values must go to
// the element that is asked. The log is cleared after the proxy is created, leaving it to record
// the restore alone.
TEST_P(SingleStorage, RestoringWritesTheFieldEvenOfAProxyAndAnnouncesNothing) {
    c.set(e, 1);
    save(true);
    ModelElement proxy = c.createProxy(w.model);
    w.log.clear();
    proxy.getImpl()->copyStateFromStorage(storage.get());
    EXPECT_TRUE(c.holds(proxy, 1));
    EXPECT_TRUE(w.log.modifications.empty());
    EXPECT_EQ(w.log.commits, 0);
}

TEST_P(SingleStorage, TheOldValueIsBoxedAsTheFieldIsAndAnUnmarkedOneIsTheBaseStoragesAnswer) {
    c.set(e, 1);
    save(false);

    // The qualified call bypasses virtual dispatch and gets the base storage's own answer for the
    // same property. Comparing key and arguments shows that an unmarked property is passed on to
    // the base, even though its value has been saved.
    const Raised unmarked = raisedBy([&] { storage->getOldValue(p, Tag::PUBLIC_ACCESS); });
    const Raised base = raisedBy(
        [&] { static_cast<BaseStorage&>(*storage).BaseStorage::getOldValue(p, Tag::PUBLIC_ACCESS); });
    EXPECT_TRUE(unmarked);
    EXPECT_EQ(unmarked.key, base.key);
    EXPECT_EQ(unmarked.arguments, base.arguments);

    storage->setChanged(c.index);
    c.set(e, 2);
    // The live field holds sample 2 by now, so a box with sample 1 can only come from the storage.
    // The box has a deleter because it owns its copy, unlike the one for a sequence, which lends
    // out the slot.
    const Value old = storage->getOldValue(p, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(old.getType(), p.getImpl()->getType());
    EXPECT_EQ(old.getCount(), 1u);
    EXPECT_TRUE(c.boxHolds(old, 1));
    EXPECT_NE(old.deleter(), nullptr);
    // Each read is a copy of its own.
    EXPECT_NE(storage->getOldValue(p, Tag::PUBLIC_ACCESS).getPayload(), old.getPayload());
}

std::vector<SingleCase> optionalCases() {
    std::vector<SingleCase> out;
    for (const SingleCase& c : singleCases())
        if (isOptionalKind(c.kind)) out.push_back(c);
    return out;
}

class OptionalStorage : public CaseStorage<SingleCase> {};
INSTANTIATE_TEST_SUITE_P(Package, OptionalStorage, ::testing::ValuesIn(optionalCases()),
                         caseName<SingleCase>);

// The element is new, so the optional is still absent when it is saved. Setting sample 1
// afterwards ensures that the count of 0 comes from the storage and not from the live field.
TEST_P(OptionalStorage, AnEmptyOldOptionalIsThePropertysEmptyValue) {
    ASSERT_EQ(p.getImpl()->lowerBound(), 0u);
    save(true);
    c.set(e, 1);
    const Value old = storage->getOldValue(p, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(old.getType(), p.getImpl()->getType());
    EXPECT_EQ(old.getCount(), 0u);
    EXPECT_FALSE(old.hasPayload());
    EXPECT_EQ(old.deleter(), nullptr);
}

// The value is saved and marked before the property is retyped, so it is the read that meets the
// mismatch. The error's argument names the property's new type, not the type of the saved value.
TEST_P(SingleStorage, TheOldValueFailsTheTypeTestOfAPropertyRetypedAwayFromItsSlot) {
    c.set(e, 1);
    save(true);
    const RetypedProperty retyped(p, u"Integer32");
    const Raised r = raisedBy([&] { storage->getOldValue(p, Tag::PUBLIC_ACCESS); });
    EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"Integer32"});
}

// The comparison is made against the element at the moment of the call: with 1 saved and 2 live
// the mark stays, and once 1 is live again the next call drops it. Setting the value back does not
// clear the mark by itself.
TEST_P(SingleStorage, RevertUnchangedDropsTheMarkOnceTheValueIsBack) {
    c.set(e, 1);
    save(true);
    c.set(e, 2);
    storage->revertUnchanged(e.getImpl());
    EXPECT_TRUE(storage->isChanged(c.index));
    c.set(e, 1);
    storage->revertUnchanged(e.getImpl());
    EXPECT_FALSE(storage->isChanged(c.index));
}

// The first set saves 1; the second, from 2 to 0, must not replace it with 2. The current storage
// is read inside the block, while the transaction is open, and the rollback at its end then has to
// give 1.
TEST_P(SingleStorage, ThroughTheModelOnlyTheFirstOldValueOfATransactionIsKept) {
    c.set(e, 1);
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        c.set(e, 2);
        c.set(e, 0);
        FrameworkStorage* current = w.model.getImpl()->currentStorage(*e.getImpl());
        ASSERT_NE(current, nullptr);
        EXPECT_TRUE(c.boxHolds(current->getOldValue(p, Tag::PUBLIC_ACCESS), 1));
    }
    EXPECT_TRUE(c.holds(e, 1));
}

// ---------------------------------------------------------------------------
// UUID sequences.

std::vector<SequenceCase> uuidSequenceCases() {
    std::vector<SequenceCase> out;
    for (const SequenceCase& c : sequenceCases())
        if (c.kind == "uuid_seq") out.push_back(c);
    return out;
}

class SequenceStorage : public CaseStorage<SequenceCase> {
protected:
    // Bound after the base fixture is built, so c and e are ready. It stays the element's own
    // sequence throughout, and a restore is visible through it without fetching it again.
    UuidSequence& live = uuids(c, e);
};
INSTANTIATE_TEST_SUITE_P(Package, SequenceStorage, ::testing::ValuesIn(uuidSequenceCases()),
                         caseName<SequenceCase>);

TEST_P(SequenceStorage, AnEmptySequenceStoresNothingAndIsRestoredEmpty) {
    save(false);
    live.push_back(kA);
    storage->setChanged(c.index);
    // Nothing stored: the old value counts as empty, and the element comes back empty.
    storage->revertUnchanged(e.getImpl());
    EXPECT_TRUE(storage->isChanged(c.index)) << "the element's sequence is not empty";
    // The push above was a change of its own, so the log is emptied to make sure the entries
    // checked below come from the restore.
    w.log.clear();
    restore();
    EXPECT_TRUE(live.m_values.empty());
    // Restoring goes through the sequence's own change, which it announces.
    EXPECT_FALSE(w.log.modifications.empty());
    EXPECT_EQ(w.log.modifications.front().index, c.index);
    storage->revertUnchanged(e.getImpl());
    EXPECT_FALSE(storage->isChanged(c.index));
}

// The live list goes from {a, b} to {b} and then to {b, c, a}, so the restore has to remove c, and
// put a back in front of b, to reach the old order.
TEST_P(SequenceStorage, TheOldSequenceIsADetachedCopyRestoredInOrder) {
    live.push_back(kA);
    live.push_back(kB);
    save(true);
    live.erase(live.begin());
    live.push_back(kC);
    live.push_back(kA);

    // With neither deleter nor cloner the value only borrows the storage's slot: `old` and `copy`
    // are usable no longer than `storage` lives. The copy has no owner, so it is not tied to the
    // element.
    const Value old = storage->getOldValue(p, Tag::PUBLIC_ACCESS);
    EXPECT_TRUE(old.getMeta().isCollection());
    EXPECT_EQ(old.getMeta().getProperty(), p);
    EXPECT_EQ(old.deleter(), nullptr);
    EXPECT_EQ(old.cloner(), nullptr);
    auto* copy =
        dynamic_cast<UuidSequence*>(static_cast<rz::zero::AbstractOwnedCollection*>(old.getPayload()));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &live);
    EXPECT_EQ(copy->getOwner(), nullptr);
    EXPECT_EQ(copy->getCollectionProperty(), p);
    EXPECT_EQ(copy->m_values, (std::vector<Uuid>{kA, kB}));
    EXPECT_EQ(storage->getOldValue(p, Tag::PUBLIC_ACCESS).getPayload(), old.getPayload())
        << "the slot itself";

    restore();
    EXPECT_EQ(live.m_values, (std::vector<Uuid>{kA, kB}));
    // The restore copies out of the slot and does not empty it, so the old values can still be
    // read afterwards.
    EXPECT_EQ(copy->m_values, (std::vector<Uuid>{kA, kB}));
}

// Unlike single values, a sequence that was stored with entries is not compared by value: the live
// list is {a} again, just as saved, and the mark still stays.
TEST_P(SequenceStorage, AStoredOldSequenceKeepsItsMarkEvenWhenTheValuesCameBack) {
    live.push_back(kA);
    save(true);
    live.clear();
    live.push_back(kB);
    live.clear();
    live.push_back(kA);
    storage->revertUnchanged(e.getImpl());
    EXPECT_TRUE(storage->isChanged(c.index));
}

// Reading has a lasting effect here. Nothing was stored for the empty sequence, but the read puts
// an empty copy into the slot, and the second read answers that same object. From then on it
// counts as stored, so the mark stays although the live sequence is empty as well.
TEST_P(SequenceStorage, ReadingAnEmptyOldSequenceKeepsItAndWithItTheMark) {
    save(true);
    const Value old = storage->getOldValue(p, Tag::PUBLIC_ACCESS);
    auto* copy =
        dynamic_cast<UuidSequence*>(static_cast<rz::zero::AbstractOwnedCollection*>(old.getPayload()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->m_values.empty());
    EXPECT_EQ(copy->getOwner(), nullptr);
    EXPECT_EQ(storage->getOldValue(p, Tag::PUBLIC_ACCESS).getPayload(), copy);
    ASSERT_TRUE(live.m_values.empty());
    storage->revertUnchanged(e.getImpl());
    EXPECT_TRUE(storage->isChanged(c.index));
}

// Three changes in one transaction take the list from {a, b} through {b} and {b, c} to empty. The
// rollback must return to the state before the first of them, not to one in between.
TEST_P(SequenceStorage, ThroughTheModelARolledBackChangeGivesTheOldValuesBack) {
    live.push_back(kA);
    live.push_back(kB);
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        live.erase(live.begin());
        live.push_back(kC);
        live.clear();
    }
    EXPECT_EQ(live.m_values, (std::vector<Uuid>{kA, kB}));
}

}  // namespace
}  // namespace cmdtest
