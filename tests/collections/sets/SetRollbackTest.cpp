// Element sets under rollback and undo: every edit of a set (insert, erase,
// proxies coming and going, both clears, a copy) is taken back whole, members,
// pending proxies and the other side of every reference, whether its
// transaction is rolled back, rolled back inside a frame that had changed or
// emptied the set already, or undone; with each kind of upkeep, and for the
// composites of a holder, whose other side is the composite's own list. An
// owner's storage keeps, compares and reads a set's old value as a command
// class's storage does a sequence's.
#include "SetSupport.hpp"

#include "commands/CompositeCommand.hpp"

#include <functional>
#include <ostream>
#include <string>

using namespace settest;
using rz::zero::Transaction;
namespace vc = qorv::vd::command;

namespace seqtest {

/// The kind of upkeep of an owner's set, as a name.
static std::string upkeepName(std::unique_ptr<UnorderedElementSet<Node>> Owner::Impl::*set) {
    const std::pair<std::unique_ptr<UnorderedElementSet<Node>> Owner::Impl::*, const char*> names[] = {
        {&Owner::Impl::bag, "Plain"},
        {&Owner::Impl::bagRefs, "SingleOppositeEnd"},
        {&Owner::Impl::bagLinks, "MultiOppositeEnd"},
        {&Owner::Impl::bagChildren, "Containment"},
        {&Owner::Impl::bagParts, "ContainmentWithOppositeEnd"},
        {&Owner::Impl::bagRemote, "CrossModel"}};
    for (const auto& [member, name] : names)
        if (member == set) return name;
    return "Unknown";
}

void PrintTo(std::unique_ptr<UnorderedElementSet<Node>> Owner::Impl::*const& set, std::ostream* os) {
    *os << upkeepName(set);
}

}  // namespace seqtest

namespace {

using Impls = std::vector<const ModelElement::Impl*>;

/// How a node's side refers to owners.
struct Side {
    const ModelElement::Impl* referrer;
    const ModelElement::Impl* partOf;
    const ModelElement::Impl* container;
    const Property::Impl* containingProperty;
    Impls linkedBy;
    friend bool operator==(const Side&, const Side&) = default;
};

/// What a set and the nodes around it read as.
struct State {
    Impls members, pending;
    std::vector<Side> sides;
    friend bool operator==(const State&, const State&) = default;
};

std::ostream& operator<<(std::ostream& os, const State& s) {
    os << s.members.size() << " members, " << s.pending.size() << " pending; sides:";
    for (const Side& side : s.sides)
        os << " [" << (side.referrer ? "r" : "") << (side.partOf ? "p" : "") << (side.container ? "c" : "")
           << side.linkedBy.size() << "]";
    return os;
}

template <class X>
Impls entriesOf(const ElementSequence<X>& s) {
    Impls out;
    for (const ModelElement& e : s.getAllValuesAndProxies()) out.push_back(e.getImpl());
    return out;
}

/// One owner's set of the parameter's property, and the nodes around it.
class SetRollback : public SetTest,
                    public ::testing::WithParamInterface<std::unique_ptr<Set> Owner::Impl::*> {
public:
    /// The owner's set holds n0 and n1 with a proxy of n4 pending; n2 and n3 are
    /// in no set; the copy source, another owner's set of the same property,
    /// holds n3 with a proxy of n2 pending. None of it can be undone.
    void build() {
        o = owner();
        source = owner();
        nodes.clear();
        for (int i = 0; i < 5; ++i) nodes.push_back(node());
        pendingProxy = Node::proxyFor(model, nodes[4]);
        otherProxy = Node::proxyFor(model, nodes[3]);
        samePending = Node::proxyFor(model, nodes[4]);
        set().insert(nodes[0]);
        set().insert(nodes[1]);
        set().insert(pendingProxy);
        of(source, GetParam()).insert(nodes[3]);
        of(source, GetParam()).insert(Node::proxyFor(model, nodes[2]));
        settle();
    }
    Set& set() const { return of(o, GetParam()); }
    State state() const {
        State s{members(set()), pending(set()), {}};
        for (const Node& n : nodes)
            s.sides.push_back(Side{n->referrer.getImpl(), n->partOf.getImpl(), n->getContainer(),
                                   n->getContainingProperty(), entriesOf(*n->linkedBy)});
        return s;
    }

    Owner o, source;
    std::vector<Node> nodes;
    Node pendingProxy, otherProxy;
    Node samePending;  // another proxy with the pending proxy's identity
};

struct Edit {
    const char* name;
    std::function<void(SetRollback&)> apply;
    bool needsTransaction;  // refused outside one
};

const Edit kEdits[] = {
    {"insert", [](SetRollback& f) { f.set().insert(f.nodes[2]); }, false},
    {"erase",
     [](SetRollback& f) {
         if (!f.set().empty()) f.set().erase(f.set().begin());
     },
     false},
    {"insert a proxy", [](SetRollback& f) { f.set().insert(f.otherProxy); }, false},
    {"remove the pending proxy",
     [](SetRollback& f) { f.set().getGenericInterface()->genericRemove(f.pendingProxy); }, false},
    {"a second proxy of the pending identity, and the pending one dropped through it",
     [](SetRollback& f) {
         f.set().addProxy(f.samePending);
         f.set().removeProxy(f.samePending);
     },
     false},
    {"a proxy dropped that is not pending, then one made pending",
     [](SetRollback& f) {
         f.set().removeProxy(f.otherProxy);
         f.set().basicAddWithProxy(f.otherProxy);
     },
     false},
    {"a member basically added again and a stranger basically removed, then a member removed",
     [](SetRollback& f) {
         f.set().basicAdd(f.nodes[0]);
         f.set().basicRemove(f.nodes[2]);
         f.set().basicRemove(f.nodes[0]);
     },
     false},
    {"generic clear", [](SetRollback& f) { f.set().getGenericInterface()->genericClear(); }, false},
    {"basic clear", [](SetRollback& f) { f.set().basicClear(); }, true},
    {"copy", [](SetRollback& f) { f.set().basicCopyValues(*(f.source.getImpl()->*f.GetParam())); }, false},
    {"insert, erase and copy",
     [](SetRollback& f) {
         f.set().insert(f.nodes[2]);
         if (f.set().contains(f.nodes[1])) f.set().erase(f.set().find(f.nodes[1]));
         f.set().basicCopyValues(*(f.source.getImpl()->*f.GetParam()));
         f.set().insert(f.nodes[0]);
     },
     false},
};

TEST_P(SetRollback, EveryEditIsTakenBackWholeByRollbackAndUndo) {
    for (const Edit& edit : kEdits) {
        SCOPED_TRACE(edit.name);
        {
            SCOPED_TRACE("rolled back");
            build();
            const State before = state();
            {
                Transaction t = model->beginTransaction();
                edit.apply(*this);
                ASSERT_NE(state(), before) << "the edit changes the set";
            }
            EXPECT_EQ(state(), before);
        }
        {
            SCOPED_TRACE("rolled back inside a frame that changed the set first");
            build();
            const State before = state();
            {
                Transaction outer = model->beginTransaction();
                set().insert(nodes[3]);
                set().erase(set().find(nodes[1]));
                const State atInner = state();
                {
                    Transaction inner = model->beginTransaction();
                    edit.apply(*this);
                }
                EXPECT_EQ(state(), atInner);
                outer.commit();
            }
            ASSERT_TRUE(model->undo());
            EXPECT_EQ(state(), before);
        }
        {
            // The frame's first changes are copied and given back before the
            // inner one starts: what the inner one keeps is the emptied set.
            SCOPED_TRACE("rolled back inside a frame that emptied the set first");
            build();
            {
                Transaction outer = model->beginTransaction();
                set().insert(nodes[2]);
                // Emptied, members and proxies, as a copy of a set that never held any.
                set().basicCopyValues(*(owner().getImpl()->*GetParam()));
                const State atInner = state();
                {
                    Transaction inner = model->beginTransaction();
                    edit.apply(*this);
                }
                EXPECT_EQ(state(), atInner);
                outer.commit();
            }
        }
        {
            SCOPED_TRACE("undone");
            build();
            const State before = state();
            {
                Transaction t = model->beginTransaction();
                edit.apply(*this);
                t.commit();
            }
            const State after = state();
            ASSERT_TRUE(model->undo());
            EXPECT_EQ(state(), before);
            EXPECT_FALSE(model->canUndo());
            // What the undo put back is itself the old value of the next edit.
            Transaction t = model->beginTransaction();
            edit.apply(*this);
            EXPECT_EQ(state(), after);
        }
        if (!edit.needsTransaction) {
            SCOPED_TRACE("undone, in its own bracket");
            build();
            const State before = state();
            edit.apply(*this);
            // One record per bracket.
            ASSERT_TRUE(model->undo());
            while (model->canUndo()) ASSERT_TRUE(model->undo());
            EXPECT_EQ(state(), before);
        }
    }
}

// Pending proxies coming and going in frames three deep: each rollback gives
// back what its frame began with, the committed inner frames included, and the
// undo the state before the outermost.
TEST_P(SetRollback, ProxiesComingAndGoingAreTakenBackFrameByFrame) {
    build();
    const State before = state();
    {
        Transaction outer = model->beginTransaction();
        set().addProxy(otherProxy);
        const State atMiddle = state();
        {
            Transaction middle = model->beginTransaction();
            set().removeProxy(samePending);  // drops the pending proxy of the same identity
            set().basicAdd(nodes[0]);
            const State atInner = state();
            {
                Transaction inner = model->beginTransaction();
                set().addProxy(samePending);
                set().removeProxy(otherProxy);
                ASSERT_NE(state(), atInner);
            }
            EXPECT_EQ(state(), atInner);
            {
                Transaction inner = model->beginTransaction();
                set().addProxy(pendingProxy);
                set().basicRemove(nodes[2]);
                inner.commit();
            }
            ASSERT_NE(state(), atInner);
        }
        EXPECT_EQ(state(), atMiddle);
        outer.commit();
    }
    ASSERT_TRUE(model->undo());
    EXPECT_EQ(state(), before);
    EXPECT_EQ(pending(set()), sorted(pendingProxy)) << "the first proxy of the identity is back";
}

std::string setName(const ::testing::TestParamInfo<std::unique_ptr<Set> Owner::Impl::*>& info) {
    return seqtest::upkeepName(info.param);
}

INSTANTIATE_TEST_SUITE_P(EachUpkeep, SetRollback,
                         ::testing::Values(&Owner::Impl::bag, &Owner::Impl::bagRefs, &Owner::Impl::bagLinks,
                                           &Owner::Impl::bagChildren, &Owner::Impl::bagParts,
                                           &Owner::Impl::bagRemote),
                         setName);

// The storage of an owner keeps a set's old value as an owner-less copy, which
// writes the set back, members and pending proxies; at commit a set that was
// empty and is empty again counts as unchanged, and one that held anything
// keeps its mark even when it holds the same again, as a UUID sequence of the
// command classes does. A single-valued end is unchanged when it names the same
// element again.
TEST_F(SetTest, ASetsStorageKeepsCopiesAndComparesAsTheCommandClassesDo) {
    using Storage = ModelElement::Impl::Storage;
    Owner o = owner();
    Node a = node(), b = node();
    Node proxy = Node::proxyFor(model, b);
    o->bag->insert(a);
    o->bag->insert(proxy);
    const std::uint64_t bag = pk().bag.getImpl()->getIndex();
    const std::uint64_t bagRefs = pk().bagRefs.getImpl()->getIndex();
    const std::uint64_t referrer = pk().referrer.getImpl()->getIndex();
    const std::unique_ptr<Storage> kept(o->createStorage());
    ASSERT_GT(kept->propertyCount(), bagRefs);
    o->copyValue(kept.get(), bag);
    kept->setChanged(bag);
    o->bag->insert(b);
    o->bag->getGenericInterface()->genericClear();
    const Value old = kept->getOldValue(pk().bag, Tag::PUBLIC_ACCESS);
    ASSERT_TRUE(old.getMeta().isCollection());
    const auto& copy =
        *static_cast<const Set*>(static_cast<rz::zero::AbstractOwnedCollection*>(old.getPayload()));
    EXPECT_EQ(members(copy), sorted(a));
    EXPECT_EQ(pending(copy), sorted(proxy));
    EXPECT_EQ(copy.getOwner(), nullptr);
    {
        Transaction t = model->beginTransaction();
        o->copyStateFromStorage(kept.get());
        t.commit();
    }
    EXPECT_EQ(members(*o->bag), sorted(a));
    EXPECT_EQ(pending(*o->bag), sorted(proxy));
    kept->revertUnchanged(o.getImpl());
    EXPECT_TRUE(kept->isChanged(bag)) << "a stored old set is never compared";

    // An empty set, and the end its upkeep changes.
    const std::unique_ptr<Storage> empty(o->createStorage());
    const std::unique_ptr<Storage> end(b->createStorage());
    o->copyValue(empty.get(), bagRefs);
    empty->setChanged(bagRefs);
    b->copyValue(end.get(), referrer);
    end->setChanged(referrer);
    o->bagRefs->insert(b);
    empty->revertUnchanged(o.getImpl());
    end->revertUnchanged(b.getImpl());
    EXPECT_TRUE(empty->isChanged(bagRefs));
    EXPECT_TRUE(end->isChanged(referrer));
    o->bagRefs->erase(o->bagRefs->find(b));
    empty->revertUnchanged(o.getImpl());
    end->revertUnchanged(b.getImpl());
    EXPECT_FALSE(empty->isChanged(bagRefs)) << "empty, and empty again";
    EXPECT_FALSE(end->isChanged(referrer)) << "no referrer, and none again";
}

// A holder's composites: the composite's own inverseAdd and inverseRemove keep
// its list of commands naming the holder. Rollback and undo take back the
// holder's set and every composite's list.
class CompositeSetRollback : public SetTest {
protected:
    using CompositeSet = UnorderedElementSet<vc::CompositeCommand>;
    vc::CompositeCommand composite() {
        return vc::CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    }
    static CompositeSet& setOf(const Holder& h) { return static_cast<CompositeSet&>(*h->composites); }

    void build() {
        h = holder();
        source = holder();
        composites.clear();
        for (int i = 0; i < 3; ++i) composites.push_back(composite());
        setOf(h).insert(composites[0]);
        setOf(h).insert(composites[1]);
        setOf(source).insert(composites[2]);
        settle();
    }
    std::vector<Impls> state() const {
        std::vector<Impls> out{members(setOf(h))};
        for (const vc::CompositeCommand& c : composites) out.push_back(entriesOf(c->getCommands()));
        return out;
    }

    Holder h, source;
    std::vector<vc::CompositeCommand> composites;
};

TEST_F(CompositeSetRollback, EveryEditIsTakenBackWholeByRollbackAndUndo) {
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"insert", [&] { setOf(h).insert(composites[2]); }},
        {"erase", [&] { setOf(h).erase(setOf(h).find(composites[0])); }},
        {"generic clear", [&] { setOf(h).getGenericInterface()->genericClear(); }},
        {"basic clear", [&] { setOf(h).basicClear(); }},
        {"copy", [&] { setOf(h).basicCopyValues(setOf(source)); }},
    };
    for (const auto& [name, apply] : edits) {
        SCOPED_TRACE(name);
        build();
        const std::vector<Impls> before = state();
        {
            Transaction t = model->beginTransaction();
            apply();
            ASSERT_NE(state(), before);
        }
        EXPECT_EQ(state(), before) << "rolled back";
        {
            Transaction outer = model->beginTransaction();
            setOf(h).erase(setOf(h).find(composites[1]));
            const std::vector<Impls> atInner = state();
            {
                Transaction inner = model->beginTransaction();
                apply();
            }
            EXPECT_EQ(state(), atInner) << "rolled back inside a frame that changed the set first";
            apply();
            outer.commit();
        }
        ASSERT_TRUE(model->undo());
        EXPECT_EQ(state(), before) << "undone";
    }
}

}  // namespace
