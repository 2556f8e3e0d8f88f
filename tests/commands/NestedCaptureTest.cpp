// Old values across nested transactions: an inner frame that rolls back while
// the outer one commits restores exactly what the inner one changed; a list
// changed in several nested frames ends as the frames that committed left it,
// in every order of commits and rollbacks; undo after such mixes; an element
// created, changed and destroyed in one transaction; and a seeded walk of all
// of it against a plain model of the expected values.
#include "Support.hpp"

#include "support/FailingAllocator.hpp"

#include <algorithm>
#include <random>

namespace cmdtest {
namespace {

using rz::zero::Transaction;
using vc::AutoGroup;
using vc::CompositeCommand;
using Uuid = boost::uuids::uuid;

Uuid fresh() { return rz::zero::ElementImpl::generateNewUuid(); }

std::vector<Uuid> nodesOf(const AutoGroup& g) { return g->getNodes().values(); }

std::vector<const ModelElement::Impl*> listOf(const CompositeCommand& c) {
    std::vector<const ModelElement::Impl*> out;
    for (const Command& e : c->getCommands().m_values) out.push_back(e.getImpl());
    return out;
}

/// A listener on the model while it lives, or none: a setter runs in a
/// transaction of its own only while something listens.
class Listening {
public:
    Listening(Model::Impl& model, bool on) : m_model(on ? &model : nullptr) {
        if (m_model) m_model->addListener(&m_quiet);
    }
    Listening(const Listening&) = delete;
    ~Listening() {
        if (m_model) m_model->removeListener(&m_quiet);
    }

private:
    struct Quiet : rz::zero::ModelListener {
    } m_quiet;
    Model::Impl* m_model;
};

class NestedCapture : public ::testing::Test {
protected:
    void SetUp() override { MetaPackageQorvCommands::getInstance(); }
    Model model = Model::create();
    Model::Impl& m() { return *model.getImpl(); }
    /// A new element described as `description`, with no history behind it.
    AutoGroup describedAs(const std::u16string& description) {
        AutoGroup g = AutoGroup::create(model, fresh());
        g->setDescription(description);
        m().forgetHistory();
        return g;
    }
};

TEST_F(NestedCapture, AnInnerRollbackRestoresWhatItChangedWhileTheOuterCommits) {
    AutoGroup g = AutoGroup::create(model, fresh());
    m().forgetHistory();
    {
        Transaction outer = m().beginTransaction(false);
        g->setNumGroups(1);
        g->setDescription(u"outer");
        {
            Transaction inner = m().beginTransaction(false);
            g->setNumGroups(2);             // touched before, in the outer frame
            g->setDelta(u"inner");          // first touched here
            g->setDescription(u"changed");  // touched before
        }
        EXPECT_EQ(g->getNumGroups(), 1u);
        EXPECT_EQ(g->getDescription(), u"outer");
        EXPECT_EQ(g->getDelta(), u"");
        g->setNumGroups(3);
        outer.commit();
    }
    EXPECT_EQ(g->getNumGroups(), 3u);
    EXPECT_EQ(g->getDescription(), u"outer");
    ASSERT_TRUE(m().undo());
    EXPECT_EQ(g->getNumGroups(), 0u);
    EXPECT_EQ(g->getDescription(), u"");
    EXPECT_EQ(g->getDelta(), u"");
}

// Three frames nested in an outer one, each pushing one UUID and each committed
// or rolled back (bit k of the mask rolls frame k back): the sequence holds the
// pushes of the frames that committed into frames that committed.
TEST_F(NestedCapture, ASequenceChangedInNestedFramesEndsAsTheCommittedFramesLeftIt) {
    for (unsigned mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        AutoGroup g = AutoGroup::create(model, fresh());
        CompositeCommand c = CompositeCommand::create(model, fresh());
        std::vector<AutoGroup> members;
        for (int k = 0; k < 4; ++k) members.push_back(AutoGroup::create(model, fresh()));
        const std::vector<Uuid> pushed = {fresh(), fresh(), fresh(), fresh()};
        std::vector<Uuid> expectedNodes = {pushed[0]};
        std::vector<const ModelElement::Impl*> expectedList = {members[0].getImpl()};
        {
            Transaction outer = m().beginTransaction(false);
            g->getNodesMutable().push_back(pushed[0]);
            c->getCommandsMutable().add(members[0]);
            std::vector<std::unique_ptr<Transaction>> frames;
            for (int k = 1; k <= 3; ++k) {
                frames.push_back(std::make_unique<Transaction>(m().beginTransaction(false)));
                g->getNodesMutable().push_back(pushed[k]);
                c->getCommandsMutable().add(members[k]);
            }
            // Innermost first: a rollback drops its push and every push of the
            // frames it held, committed or not.
            bool keep = true;
            std::vector<bool> kept(4, false);
            for (int k = 3; k >= 1; --k) {
                const bool rollback = (mask >> (k - 1) & 1u) != 0;
                if (rollback)
                    frames[k - 1].reset();
                else
                    frames[k - 1]->commit();
                kept[k] = !rollback;
            }
            for (int k = 1; k <= 3; ++k) {
                keep = true;
                for (int j = 1; j <= k; ++j) keep = keep && kept[j];
                if (keep) {
                    expectedNodes.push_back(pushed[k]);
                    expectedList.push_back(members[k].getImpl());
                }
            }
            EXPECT_EQ(nodesOf(g), expectedNodes);
            EXPECT_EQ(listOf(c), expectedList);
            outer.commit();
        }
        EXPECT_EQ(nodesOf(g), expectedNodes);
        EXPECT_EQ(listOf(c), expectedList);
        for (std::size_t k = 0; k < members.size(); ++k) {
            const bool listed = std::find(expectedList.begin(), expectedList.end(), members[k].getImpl()) !=
                                expectedList.end();
            EXPECT_EQ(members[k]->getContainer(), listed ? c.getImpl() : nullptr) << k;
        }
        // Undo after the mix: as before the outer transaction.
        ASSERT_TRUE(m().undo());
        EXPECT_TRUE(nodesOf(g).empty());
        EXPECT_TRUE(listOf(c).empty());
        for (const AutoGroup& member : members) EXPECT_EQ(member->getContainer(), nullptr);
    }
}

// Frames nested three deep in an outer one, each making one change of two
// composites that the outer frame changed already (an insert at the front or
// in the middle, an erase, a move between them), each committed or rolled
// back: both lists and every container end as a plain model of the two lists
// says, and undo brings back the lists from before the outer transaction.
TEST_F(NestedCapture, InsertsErasesAndMovesInNestedFramesEndAsTheCommittedFramesLeftThem) {
    using List = std::vector<const ModelElement::Impl*>;
    enum Op { InsertFront, InsertMiddle, EraseFirst, MoveToOther };
    const std::vector<std::vector<Op>> plans = {
        {InsertFront, EraseFirst, MoveToOther},
        {MoveToOther, InsertMiddle, EraseFirst},
        {EraseFirst, MoveToOther, InsertFront},
        {InsertMiddle, InsertFront, MoveToOther},
    };
    for (const std::vector<Op>& plan : plans) {
        for (unsigned mask = 0; mask < 8; ++mask) {
            SCOPED_TRACE("plan " + std::to_string(plan[0]) + std::to_string(plan[1]) +
                         std::to_string(plan[2]) + ", mask " + std::to_string(mask));
            CompositeCommand c = CompositeCommand::create(model, fresh());
            CompositeCommand d = CompositeCommand::create(model, fresh());
            std::vector<AutoGroup> members;
            for (int k = 0; k < 8; ++k) members.push_back(AutoGroup::create(model, fresh()));
            {
                Transaction setup = m().beginTransaction(false);
                for (int k = 0; k < 3; ++k) c->getCommandsMutable().add(members[k]);
                d->getCommandsMutable().add(members[3]);
                setup.commit();
            }
            const List initialC = listOf(c), initialD = listOf(d);
            List expectC = initialC, expectD = initialD;
            int next = 4;
            auto apply = [&](Op op) {
                auto& list = c->getCommandsMutable();
                switch (op) {
                    case InsertFront:
                        list.insert(list.begin(), members[next]);
                        expectC.insert(expectC.begin(), members[next++].getImpl());
                        break;
                    case InsertMiddle:
                        list.insert(list.positionAt(expectC.size() / 2), members[next]);
                        expectC.insert(expectC.begin() + static_cast<std::ptrdiff_t>(expectC.size() / 2),
                                       members[next++].getImpl());
                        break;
                    case EraseFirst:
                        list.erase(list.begin());
                        expectC.erase(expectC.begin());
                        break;
                    case MoveToOther: {
                        const Command moved(list.m_values.back());
                        d->getCommandsMutable().add(moved);
                        expectC.pop_back();
                        expectD.push_back(moved.getImpl());
                        break;
                    }
                }
            };
            {
                Transaction outer = m().beginTransaction(false);
                apply(InsertFront);
                apply(MoveToOther);
                std::vector<std::unique_ptr<Transaction>> frames;
                std::vector<std::pair<List, List>> atStart;
                for (Op op : plan) {
                    atStart.emplace_back(expectC, expectD);
                    frames.push_back(std::make_unique<Transaction>(m().beginTransaction(false)));
                    apply(op);
                }
                for (std::size_t k = frames.size(); k-- > 0;) {
                    if ((mask >> k & 1u) != 0) {
                        frames[k].reset();
                        std::tie(expectC, expectD) = atStart[k];
                    } else {
                        frames[k]->commit();
                    }
                    ASSERT_EQ(listOf(c), expectC) << "after frame " << k;
                    ASSERT_EQ(listOf(d), expectD) << "after frame " << k;
                }
                outer.commit();
            }
            EXPECT_EQ(listOf(c), expectC);
            EXPECT_EQ(listOf(d), expectD);
            for (const AutoGroup& member : members) {
                const auto* e = member.getImpl();
                const bool inC = std::find(expectC.begin(), expectC.end(), e) != expectC.end();
                const bool inD = std::find(expectD.begin(), expectD.end(), e) != expectD.end();
                EXPECT_EQ(member->getContainer(), inC ? c.getImpl() : inD ? d.getImpl() : nullptr);
            }
            ASSERT_TRUE(m().undo());
            EXPECT_EQ(listOf(c), initialC);
            EXPECT_EQ(listOf(d), initialD);
            for (std::size_t k = 0; k < members.size(); ++k)
                EXPECT_EQ(members[k]->getContainer(), k < 3    ? c.getImpl()
                                                      : k == 3 ? d.getImpl()
                                                               : nullptr)
                    << k;
        }
    }
}

// Every step an inner frame takes has its room in the frames it may reach, so
// committing inner frames (and the outermost one) allocates nothing: a caller
// that made its change has nothing left to fail.
TEST_F(NestedCapture, CommitsAllocateNothing) {
    AutoGroup g = AutoGroup::create(model, fresh());
    CompositeCommand c = CompositeCommand::create(model, fresh());
    std::vector<AutoGroup> members;
    for (int k = 0; k < 13; ++k) members.push_back(AutoGroup::create(model, fresh()));
    m().forgetHistory();
    Transaction outer = m().beginTransaction(false);
    g->setNumGroups(1);
    c->getCommandsMutable().add(members[0]);
    std::vector<std::unique_ptr<Transaction>> frames;
    for (int depth = 0; depth < 4; ++depth) {
        frames.push_back(std::make_unique<Transaction>(m().beginTransaction(false)));
        g->setNumGroups(static_cast<std::uint64_t>(depth + 2));  // a snapshot
        g->getNodesMutable().push_back(fresh());                 // first, then appends
        for (int k = 0; k < 3; ++k)
            c->getCommandsMutable().add(members[static_cast<std::size_t>(1 + 3 * depth + k)]);
    }
    vdtest::alloc::failAt(0);
    while (!frames.empty()) {
        EXPECT_NO_THROW(frames.back()->commit());
        frames.pop_back();
    }
    EXPECT_NO_THROW(outer.commit());
    EXPECT_EQ(vdtest::alloc::counted(), 0);
    vdtest::alloc::disarm();
    EXPECT_EQ(g->getNumGroups(), 5u);
    EXPECT_EQ(listOf(c).size(), 13u);
    ASSERT_TRUE(m().undo());
    EXPECT_EQ(g->getNumGroups(), 0u);
    EXPECT_TRUE(listOf(c).empty());
    EXPECT_TRUE(nodesOf(g).empty());
}

/// Sets `g`'s description with its k-th allocation failing; whether one failed.
bool setFailingAllocation(long k, const AutoGroup& g, const std::u16string& v) {
    vdtest::alloc::failAt(k);
    try {
        g->setDescription(v);
    } catch (const std::bad_alloc&) {
    }
    const bool failed = vdtest::alloc::injected();
    vdtest::alloc::disarm();
    return failed;
}

// A setter in an open transaction that fails for want of memory (its storage,
// its change record, the string it copies) leaves the value as it was, and the
// transaction still restores or undoes everything, whether the setter went
// through a nested frame (a listener watches) or straight into the open one.
TEST_F(NestedCapture, ASetterThatRunsOutOfMemoryInAnOpenTransactionChangesNothing) {
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "nested frame" : "straight into the open one");
        const Listening watch(m(), listening);
        const std::u16string before(64, u'b'), wanted(64, u'w');  // both on the heap
        AutoGroup g = describedAs(before);
        bool failed = true;
        long k = 1;
        for (; failed; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            {
                Transaction t = m().beginTransaction(false);
                failed = setFailingAllocation(k, g, wanted);
                EXPECT_EQ(g->getDescription(), failed ? before : wanted);
                g->setNumGroups(7);  // the transaction goes on
                if (k % 2 == 0) t.commit();
            }
            if (k % 2 == 0) {
                ASSERT_TRUE(m().undo());
            }
            EXPECT_EQ(g->getDescription(), before);
            EXPECT_EQ(g->getNumGroups(), 0u);
            EXPECT_FALSE(m().canUndo());
        }
        EXPECT_GT(k, 4);  // the storage, its change record, both copies
    }
}

// The same with no transaction open: the setter's own transaction either keeps
// the change with its old value for undo, or leaves no trace.
TEST_F(NestedCapture, ASetterThatRunsOutOfMemoryInItsOwnTransactionLeavesNoTrace) {
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "a transaction of its own" : "a record of its own, without a frame");
        const Listening watch(m(), listening);
        const std::u16string before(64, u'b'), wanted(64, u'w');
        AutoGroup g = describedAs(before);
        bool failed = true;
        long k = 1;
        for (; failed; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            failed = setFailingAllocation(k, g, wanted);
            EXPECT_FALSE(m().inTransaction());
            if (failed) {
                EXPECT_EQ(g->getDescription(), before);
                EXPECT_FALSE(m().canUndo());
            } else {
                EXPECT_EQ(g->getDescription(), wanted);
                ASSERT_TRUE(m().undo());
                EXPECT_EQ(g->getDescription(), before);
                EXPECT_FALSE(m().canUndo());
            }
        }
        EXPECT_GT(k, 3);  // the storage, the old value's copy, the new value's
    }
}

// Elements remember their place among a transaction's old values only below
// 2^16 places; past that a table finds them. Both kinds of place, in nested
// frames, rolled back, committed and undone.
TEST_F(NestedCapture, ATransactionChangingMoreElementsThanPlacesAreRemembered) {
    constexpr std::size_t kMany = 70000;
    std::vector<AutoGroup> groups;
    groups.reserve(kMany);
    {
        Transaction made = m().beginTransaction(false);
        for (std::size_t i = 0; i < kMany; ++i) groups.push_back(AutoGroup::create(model, fresh()));
        made.commit();
    }
    m().forgetHistory();
    auto all = [&](std::uint64_t v) {
        return std::all_of(groups.begin(), groups.end(),
                           [&](const AutoGroup& g) { return g->getNumGroups() == v; });
    };
    {
        Transaction outer = m().beginTransaction(false);
        for (const AutoGroup& g : groups) g->setNumGroups(1);
        {
            Transaction inner = m().beginTransaction(false);
            for (const AutoGroup& g : groups) g->setNumGroups(2);
            ASSERT_TRUE(all(2));
        }  // rolled back
        ASSERT_TRUE(all(1));
        for (const AutoGroup& g : groups) g->setNumGroups(3);
        // The first element and the last have their old values found (one
        // remembers its place, the other is in the table).
        EXPECT_NE(m().currentStorage(*groups.front().getImpl()), nullptr);
        EXPECT_NE(m().currentStorage(*groups.back().getImpl()), nullptr);
        outer.commit();
    }
    ASSERT_TRUE(all(3));
    ASSERT_TRUE(m().undo());
    EXPECT_TRUE(all(0));
    EXPECT_FALSE(m().canUndo());
}

TEST_F(NestedCapture, AnElementCreatedChangedAndDestroyedInOneTransaction) {
    const std::size_t before = m().size();
    AutoGroup g;
    {
        Transaction t = m().beginTransaction(false);
        g = AutoGroup::create(model, fresh());
        g->setNumGroups(4);
        g->getNodesMutable().push_back(fresh());
        g->destroy();
        t.commit();
    }
    EXPECT_FALSE(g);
    EXPECT_EQ(m().size(), before);
    ASSERT_TRUE(m().undo());
    EXPECT_FALSE(g) << "undoing its transaction does not bring it back";
    EXPECT_EQ(m().size(), before);

    // Rolled back instead, with an inner frame that committed the change.
    {
        Transaction t = m().beginTransaction(false);
        g = AutoGroup::create(model, fresh());
        {
            Transaction inner = m().beginTransaction(false);
            g->setNumGroups(5);
            inner.commit();
        }
        g->destroy();
    }
    EXPECT_FALSE(g);
    EXPECT_EQ(m().size(), before);
}

/// The plain model of the walk below.
struct Expected {
    std::vector<std::uint64_t> numGroups;
    std::vector<std::vector<Uuid>> nodes;
    friend bool operator==(const Expected&, const Expected&) = default;
};
void PrintTo(const Expected& e, std::ostream* os) { *os << e.numGroups.size() << " groups"; }

// The walk: typed sets and sequence pushes on a few groups inside nested frames
// committed or rolled back at random, and undo of whole transactions, against a
// plain model that keeps a copy of the expected values per open frame. Half the
// runs with a listener, which makes every setter open a nested frame of its
// own; without one a setter in an open transaction changes it directly.
TEST_F(NestedCapture, ASeededWalkMatchesAPlainModel) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Listening watch(m(), seed % 2 == 0);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
        };
        std::vector<AutoGroup> groups;
        for (int i = 0; i < 4; ++i) groups.push_back(AutoGroup::create(model, fresh()));
        m().forgetHistory();
        const std::vector<Uuid> pool = {fresh(), fresh(), fresh()};
        Expected now{std::vector<std::uint64_t>(4, 0), std::vector<std::vector<Uuid>>(4)};
        std::vector<Expected> atFrameStart;
        std::vector<std::unique_ptr<Transaction>> frames;
        std::vector<Expected> beforeCommitted;  // for undo
        auto actual = [&] {
            Expected e;
            for (const AutoGroup& g : groups) {
                e.numGroups.push_back(g->getNumGroups());
                e.nodes.push_back(nodesOf(g));
            }
            return e;
        };
        for (int step = 0; step < 1500; ++step) {
            const std::size_t what = pick(10);
            if (what < 2 && frames.size() < 4) {
                if (frames.empty()) beforeCommitted.push_back(now);
                atFrameStart.push_back(now);
                frames.push_back(std::make_unique<Transaction>(m().beginTransaction(false)));
            } else if (what < 3 && !frames.empty()) {
                frames.back()->commit();
                frames.pop_back();
                atFrameStart.pop_back();
            } else if (what < 4 && !frames.empty()) {
                frames.pop_back();  // rolled back
                now = atFrameStart.back();
                atFrameStart.pop_back();
                if (frames.empty()) beforeCommitted.pop_back();
                ASSERT_EQ(actual(), now) << "after a rollback at step " << step;
            } else if (what < 5 && frames.empty() && !beforeCommitted.empty()) {
                ASSERT_TRUE(m().undo());
                now = beforeCommitted.back();
                beforeCommitted.pop_back();
                ASSERT_EQ(actual(), now) << "after an undo at step " << step;
            } else {
                const std::size_t i = pick(groups.size());
                if (frames.empty()) beforeCommitted.push_back(now);  // a transaction of its own
                if (pick(2) == 0) {
                    const std::uint64_t v = pick(3);
                    groups[i]->setNumGroups(v);
                    if (frames.empty() && v == now.numGroups[i])
                        beforeCommitted.pop_back();  // nothing opened
                    now.numGroups[i] = v;
                } else {
                    const Uuid u = pool[pick(pool.size())];
                    groups[i]->getNodesMutable().push_back(u);
                    now.nodes[i].push_back(u);
                }
            }
        }
        while (!frames.empty()) {
            frames.pop_back();
            now = atFrameStart.back();
            atFrameStart.pop_back();
        }
        EXPECT_EQ(actual(), now);
    }
}

/// A list the schema's collection factory makes for a property placed in no
/// class: its index is none, which no storage slot holds, so its changes are
/// restored by their inverses alone.
TEST_F(NestedCapture, AListOfAPropertyWithNoIndexRollsBackFrameByFrame) {
    rz::zero::meta::Property unplaced;
    {
        rz::zero::meta::MetaRegistry* registry = rz::zero::meta::MetaRegistry::getInstance();
        rz::zero::meta::RegistryBuildScope scope(registry);
        Transaction t = registry->getModel()->beginTransaction(true);
        rz::zero::meta::AbstractMetaPackage mp;
        unplaced = mp.createProperty(u"unplaced", rz::zero::ValueFlags::Sequence, false,
                                     "5e0c1d2b-3a49-4f8e-9d7c-6b5a4f3e2d1c");
        unplaced->setType(rz::zero::meta::Type(AutoGroup::metaClass()));
        unplaced->setIsOrdered(true);
        t.commit();
    }
    ASSERT_EQ(unplaced->getIndex(), ModelElement::Impl::NO_INDEX);
    AutoGroup owner = AutoGroup::create(model, fresh()), x = AutoGroup::create(model, fresh()),
              y = AutoGroup::create(model, fresh());
    std::unique_ptr<rz::zero::AbstractOwnedCollection> made(
        AutoGroup::metaClass().getImpl()->getCollectionFactory()(owner, unplaced));
    auto& list = dynamic_cast<rz::zero::ElementSequence<AutoGroup>&>(*made);
    auto held = [&] {
        std::vector<const ModelElement::Impl*> out;
        for (const AutoGroup& e : list.m_values) out.push_back(e.getImpl());
        return out;
    };
    {
        Transaction outer = m().beginTransaction(false);
        list.add(x);
        {
            Transaction inner = m().beginTransaction(false);
            list.add(y);
            list.erase(list.begin());
            EXPECT_EQ(held(), std::vector<const ModelElement::Impl*>{y.getImpl()});
        }
        EXPECT_EQ(held(), std::vector<const ModelElement::Impl*>{x.getImpl()});
    }
    EXPECT_TRUE(held().empty());
    list.add(y);
    ASSERT_TRUE(m().undo());
    EXPECT_TRUE(held().empty());
}

}  // namespace
}  // namespace cmdtest
