// A seeded random walk of edits of one owned sequence against a plain vector
// of the entries it must hold: appends, inserts, erases, removals by element in
// runs that go front to back, back to front and stay at one index (as moving
// elements out of a list does), runs of insertions at one index, set and range
// erase; over unique, non-unique and containment lists, and over a composite
// command's list inside nested transactions that are committed or rolled back,
// with undo of whole transactions. After every step the sequence's own vector
// must be what the plain vector is, and the sequence must index and iterate as
// it does and answer membership as it does.
#include "Support.hpp"

#include "commands/Commands.hpp"
#include "schema/MetaPackageQorvCommands.hpp"

#include <algorithm>
#include <optional>
#include <random>
#include <string>

using namespace seqtest;
using rz::zero::Transaction;

namespace {

namespace vc = qorv::vd::command;
using Seq = ElementSequence<Node>;
using Entries = std::vector<const ModelElement::Impl*>;

struct WalkCase {
    const char* name;
    std::unique_ptr<Seq> Owner::Impl::*sequence;
    bool unique;
    bool askOppositeEnd;          // contains() asks a single-valued opposite end
    std::size_t filterThreshold;  // low, so that a unique list walks with a filter
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

const WalkCase kWalkCases[] = {
    {"unique", &Owner::Impl::items, true, false, rz::zero::sequences::kDefaultBloomFilterThreshold},
    {"uniqueWithFilter", &Owner::Impl::items, true, false, 4},
    {"nonUnique", &Owner::Impl::list, false, false, rz::zero::sequences::kDefaultBloomFilterThreshold},
    {"containment", &Owner::Impl::children, false, true, rz::zero::sequences::kDefaultBloomFilterThreshold},
    {"containmentWithOpposite", &Owner::Impl::parts, false, true,
     rz::zero::sequences::kDefaultBloomFilterThreshold},
};

class EditWalk : public SequenceTest, public ::testing::WithParamInterface<WalkCase> {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        rz::zero::sequences::setBloomFilterThreshold(GetParam().filterThreshold);
    }
    void TearDown() override {
        rz::zero::sequences::setBloomFilterThreshold(rz::zero::sequences::kDefaultBloomFilterThreshold);
        SequenceTest::TearDown();
    }
};

/// The walk's state: the sequence, the elements it draws from and the entries
/// expected.
template <class X>
struct Walk {
    ElementSequence<X>& s;
    bool unique;
    bool askOppositeEnd;  // contains() asks a single-valued opposite end
    std::vector<X>& nodes;
    std::mt19937& rng;
    Entries expected;

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
    const X& anyNode() { return nodes[pick(nodes.size())]; }
    bool holds(const ModelElement::Impl* e) const {
        return std::find(expected.begin(), expected.end(), e) != expected.end();
    }
    void removeFirst(const ModelElement::Impl* e) {
        auto at = std::find(expected.begin(), expected.end(), e);
        if (at != expected.end()) expected.erase(at);
    }
    const X& nodeOf(const ModelElement::Impl* e) const {
        return *std::find_if(nodes.begin(), nodes.end(), [e](const X& n) { return n.getImpl() == e; });
    }

    void add(const X& n) {
        s.add(n);
        if (!(unique && holds(n.getImpl()))) expected.push_back(n.getImpl());
    }
    void insert(std::size_t at, const X& n) {
        s.insert(s.positionAt(at), n);
        if (!(unique && holds(n.getImpl())))
            expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), n.getImpl());
    }
    void eraseAt(std::size_t at) {
        s.erase(s.positionAt(at));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    }
    /// Removal by element, as the element's leaving its container does.
    void removeElementAt(std::size_t at) {
        const X n = nodeOf(expected[at]);
        s.basicRemove(n);
        removeFirst(n.getImpl());
    }
    void set(std::size_t at, const X& n) {
        if (unique && holds(n.getImpl()) && expected[at] != n.getImpl()) return;  // refused
        s.positionAt(at).set(n);
        expected[at] = n.getImpl();
    }

    /// One step; `where` names it for a failure.
    void step(std::string& where) {
        const std::size_t n = expected.size();
        switch (pick(10)) {
            case 0:
            case 1:
                where = "add";
                add(anyNode());
                break;
            case 2:
                where = "insert";
                insert(pick(n + 1), anyNode());
                break;
            case 3:
                if (n == 0) break;
                where = "erase";
                eraseAt(pick(n));
                break;
            case 4:
                if (n == 0) break;
                where = "remove by element";
                removeElementAt(pick(n));
                break;
            case 5: {
                // A run of removals front to back from one index (entries behind
                // it move up into its place) or back to front.
                if (n == 0) break;
                const std::size_t from = pick(n), run = 1 + pick(n - from);
                const bool backwards = pick(2) == 0;
                where = backwards ? "run back to front" : "run front to back";
                for (std::size_t k = 0; k < run; ++k) removeElementAt(backwards ? from + run - 1 - k : from);
                break;
            }
            case 6:
                if (n == 0) break;
                where = "set";
                set(pick(n), anyNode());
                break;
            case 7: {
                // A run of insertions at one index, as undo puts back a run of removals.
                where = "insert run";
                const std::size_t at = pick(n + 1);
                for (std::size_t k = 0, run = 1 + pick(4); k < run; ++k) insert(at, anyNode());
                break;
            }
            case 8:
                where = "range erase";
                if (n != 0) {
                    const std::size_t a = pick(n + 1), b = pick(n + 1);
                    s.erase(s.positionAt(std::min(a, b)), s.positionAt(std::max(a, b)));
                    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(std::min(a, b)),
                                   expected.begin() + static_cast<std::ptrdiff_t>(std::max(a, b)));
                }
                break;
            default:
                where = "add many";
                for (std::size_t k = 0, more = pick(8); k < more; ++k) add(anyNode());
                break;
        }
    }

    /// What the sequence must show after every step.
    void check(const std::string& where) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(laidOut(s));
        ASSERT_EQ(entries(s), expected);
        ASSERT_EQ(s.size(), expected.size());
        ASSERT_EQ(s.empty(), expected.empty());
        Entries iterated;
        for (auto it = s.begin(); it != s.end(); ++it) iterated.push_back(it->getImpl());
        ASSERT_EQ(iterated, expected);
        ASSERT_EQ(static_cast<std::size_t>(s.end() - s.begin()), expected.size());
        Entries read;
        for (const ModelElement& e : s.getAllValues()) read.push_back(e.getImpl());
        ASSERT_EQ(read, expected);
        auto* adapter = static_cast<typename ElementSequence<X>::GenericSequence*>(s.getGenericInterface());
        for (const X& node : nodes) {
            const auto at = std::find(expected.begin(), expected.end(), node.getImpl());
            const std::int32_t index =
                at == expected.end() ? -1 : static_cast<std::int32_t>(at - expected.begin());
            ASSERT_EQ(adapter->genericIndexOf(node), index);
            if (!askOppositeEnd) {
                ASSERT_EQ(s.contains(node), index >= 0);
            }
        }
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(adapter->genericAt(static_cast<unsigned long>(i)).getImpl(), expected[i]);
    }
};

}  // namespace

TEST_P(EditWalk, EntriesFollowAPlainVector) {
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Owner o = owner();
        std::vector<Node> nodes;
        // Few nodes against many steps: duplicates where the list allows them.
        for (int i = 0; i < 12; ++i) nodes.push_back(node());
        std::mt19937 rng(seed);
        Walk<Node> w{*(o.getImpl()->*GetParam().sequence),
                     GetParam().unique,
                     GetParam().askOppositeEnd,
                     nodes,
                     rng,
                     {}};
        std::string where;
        for (int step = 0; step < 600 && !HasFatalFailure(); ++step) {
            w.step(where);
            w.check(where);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, EditWalk, ::testing::ValuesIn(kWalkCases),
                         [](const auto& info) { return std::string(info.param.name); });

/// A composite command's list of commands, which the model captures: the walk
/// inside nested transactions, rolled back or committed, and undo.
class CompositeEditWalk : public ::testing::Test {
protected:
    void SetUp() override { MetaPackageQorvCommands::getInstance(); }
    Model model = Model::create();
};

TEST_F(CompositeEditWalk, EntriesFollowAPlainVectorThroughNestedRollbacksAndUndo) {
    using rz::zero::ElementImpl;
    using Command = diagram::editor::command::Command;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        vc::CompositeCommand composite = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
        std::vector<Command> members;
        for (int i = 0; i < 12; ++i)
            members.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
        std::mt19937 rng(seed);
        Walk<Command> w{composite->getCommandsMutable(), false, false, members, rng, {}};
        std::string where;
        for (int round = 0; round < 40 && !HasFatalFailure(); ++round) {
            // A transaction destroyed without commit rolls back.
            const Entries before = w.expected;
            std::optional<Transaction> outer(model.getImpl()->beginTransaction());
            for (int k = 0; k < 4 && !HasFatalFailure(); ++k) {
                const Entries atInner = w.expected;
                std::optional<Transaction> inner(model.getImpl()->beginTransaction());
                for (int j = 0, steps = 1 + static_cast<int>(w.pick(6)); j < steps && !HasFatalFailure();
                     ++j) {
                    w.step(where);
                    w.check(where);
                }
                if (w.pick(3) == 0) {
                    inner.reset();
                    w.expected = atInner;
                    w.check("inner rollback after " + where);
                } else {
                    inner->commit();
                }
            }
            switch (w.pick(3)) {
                case 0:
                    outer.reset();
                    w.expected = before;
                    w.check("outer rollback");
                    break;
                case 1:
                    outer->commit();
                    ASSERT_TRUE(model.getImpl()->undo());
                    w.expected = before;
                    w.check("undo");
                    break;
                default:
                    outer->commit();
                    break;
            }
        }
        model.getImpl()->forgetHistory();
    }
}

/// Every command of a composite moved to another, front to back or back to
/// front (the list empties from one end while the other grows), checked on the
/// way, then put back by undo.
TEST_F(CompositeEditWalk, MovingEveryCommandOutFromEitherEndAndBackByUndo) {
    using rz::zero::ElementImpl;
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "back to front" : "front to back");
        vc::CompositeCommand from = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
        vc::CompositeCommand to = vc::CompositeCommand::create(model, ElementImpl::generateNewUuid());
        std::vector<vc::AutoGroup> members;
        Entries all;
        {
            Transaction fill = model.getImpl()->beginTransaction();
            for (int i = 0; i < 300; ++i) {
                members.push_back(vc::AutoGroup::create(model, ElementImpl::generateNewUuid()));
                from->getCommandsMutable().add(members.back());
                all.push_back(members.back().getImpl());
            }
            fill.commit();
        }
        model.getImpl()->forgetHistory();
        {
            Transaction t = model.getImpl()->beginTransaction();
            Entries left = all, moved;
            for (std::size_t k = 0; k < members.size(); ++k) {
                const vc::AutoGroup& m = backwards ? members[members.size() - 1 - k] : members[k];
                to->getCommandsMutable().add(m);
                left.erase(std::find(left.begin(), left.end(), m.getImpl()));
                moved.push_back(m.getImpl());
                ASSERT_EQ(entries(from->getCommandsMutable()), left);
                ASSERT_EQ(entries(to->getCommandsMutable()), moved);
                ASSERT_EQ(m->getContainer(), to.getImpl());
            }
            t.commit();
        }
        ASSERT_TRUE(model.getImpl()->undo());
        EXPECT_EQ(entries(from->getCommandsMutable()), all);
        EXPECT_TRUE(to->getCommandsMutable().empty());
        for (const vc::AutoGroup& m : members) EXPECT_EQ(m->getContainer(), from.getImpl());
        model.getImpl()->forgetHistory();
    }
}
