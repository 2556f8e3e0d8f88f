// The sequence's type-erased adapter: its element gate, and every operation
// through base handles and indices.
#include "Support.hpp"

#include <functional>

using namespace seqtest;
using rz::zero::GenericCollectionInterface;
using rz::zero::GenericSequenceInterface;

namespace {

using Seq = ElementSequence<Node>;

// The tests here reach a sequence through its type-erased adapter, then check the typed side: its
// entries, the other end of each link, and the changes and commits recorded in log.
class Adapter : public SequenceTest {
protected:
    // The cast is unchecked: getGenericInterface() returns the collection base, and only because s
    // is a sequence is its adapter a GenericSequenceInterface.
    static GenericSequenceInterface& generic(Seq& s) {
        return *static_cast<GenericSequenceInterface*>(s.getGenericInterface());
    }
    // Serves sequences with another element type, such as o->any. A Seq argument picks the plain
    // overload above, since overload resolution prefers a non-template on an equal match.
    template <class X>
    static GenericSequenceInterface& generic(ElementSequence<X>& s) {
        return *static_cast<GenericSequenceInterface*>(s.getGenericInterface());
    }
    /// A unique sequence holding `n` new nodes, in order.
    std::vector<Node> fill(Seq& s, int n) {
        std::vector<Node> out;
        for (int i = 0; i < n; ++i) {
            // Each node is kept in out as well as in s, so n[i] still names the i-th node added
            // after a test has moved, replaced or removed entries.
            out.push_back(node());
            s.add(out.back());
        }
        return out;
    }
};

}  // namespace

TEST_F(Adapter, KindsAndSizeCountingProxies) {
    Owner o = owner();
    Seq& s = *o->list;
    GenericCollectionInterface& g = *s.getGenericInterface();
    EXPECT_TRUE(g.isSequenceInterface());
    EXPECT_FALSE(g.isMapInterface());
    EXPECT_FALSE(g.isMultimapInterface());
    EXPECT_EQ(g.size(), 0u);
    s.add(node());
    s.add(node());
    // The proxy has no target, yet it counts: two nodes and one unresolvable entry make size 3, so
    // size() counts entries rather than reachable elements.
    s.basicAdd(Node::danglingProxy(model));
    EXPECT_EQ(g.size(), 3u);
    EXPECT_EQ(s.getGenericInterface(), &g) << "the same adapter on every call";
}

TEST_F(Adapter, DeletingAnAdapterAloneLeavesItsSequence) {
    Owner o = owner();
    Node a = node();
    o->refs->add(a);
    watch();
    // This is a second adapter over refs, made apart from the one getGenericInterface() returns.
    // Deleting it must touch neither the entries nor the back reference a holds.
    delete new Seq::GenericSequence(o->refs.get());
    EXPECT_EQ(entries(*o->refs), are(a));
    EXPECT_EQ(a->referrer.getImpl(), o.getImpl());
    EXPECT_TRUE(log.modifications.empty());
}

TEST_F(Adapter, NullAndInvalidElementsAreIgnoredWhateverTheIndex) {
    Owner o = owner();
    Seq& s = *o->refs;
    std::vector<Node> n = fill(s, 2);
    Node gone = node();
    gone->invalidate();
    GenericSequenceInterface& g = generic(s);
    watch();
    // Two kinds of unusable element are tried, an empty handle and a handle to an invalidated
    // node. Index 99 is far past the two entries, so the element has to be ruled out before the
    // index is looked at.
    for (const ModelElement& e : {ModelElement(), ModelElement(gone)}) {
        g.genericAdd(e);
        g.genericInsert(e, 99);
        g.genericEnsureAt(e, 99);
        g.genericReplace(e, 99);
        g.genericRemove(e);
        EXPECT_FALSE(g.genericContains(e));
        EXPECT_EQ(g.genericIndexOf(e), -1);
    }
    EXPECT_EQ(entries(s), are(n[0], n[1]));
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
}

TEST_F(Adapter, AnElementOfAnotherClassIsRefusedByChangesAndNotFoundByLookups) {
    Owner o = owner();
    Seq& s = *o->refs;
    std::vector<Node> n = fill(s, 2);
    Owner stranger = owner();
    GenericSequenceInterface& g = generic(s);
    // The count is taken before the calls and compared after them, so a refused change that still
    // kept a handle to stranger would show. The lambdas capture by reference and add none
    // themselves.
    const std::int32_t before = refs(stranger);
    watch();
    struct Change {
        const char* what;
        std::function<void()> call;
    } changes[] = {
        {"genericAdd", [&] { g.genericAdd(stranger); }},
        {"genericInsert", [&] { g.genericInsert(stranger, 0); }},
        {"genericEnsureAt", [&] { g.genericEnsureAt(stranger, 0); }},
        {"genericReplace", [&] { g.genericReplace(stranger, 0); }},
        {"genericRemove", [&] { g.genericRemove(stranger); }},
        {"the sequence's genericAdd", [&] { s.genericAdd(stranger); }},
        {"the sequence's genericRemove", [&] { s.genericRemove(stranger); }},
    };
    // Each change must raise the same message, with the class offered first and the class the
    // sequence takes second. Removal raises too, although a stranger could never be in the list.
    for (const Change& c : changes) {
        Raised r = raisedBy(c.call);
        EXPECT_EQ(r.catalog, "rz0:messages") << c.what;
        EXPECT_EQ(r.key, "CannotAddIncompatibleTypes") << c.what;
        EXPECT_EQ(r.arguments, (std::vector<std::u16string>{u"seqtest.Owner", u"seqtest.Node"})) << c.what;
    }
    // Lookups answer a wrong class as they do an absent element, false and -1, without raising.
    EXPECT_FALSE(g.genericContains(stranger));
    EXPECT_EQ(g.genericIndexOf(stranger), -1);
    EXPECT_EQ(entries(s), are(n[0], n[1]));
    EXPECT_EQ(refs(stranger), before);
    EXPECT_TRUE(log.modifications.empty());
}

TEST_F(Adapter, ASequenceOfBaseCommandsAdmitsEveryCommandClass) {
    Owner o = owner(), nested = owner();
    Node a = node();
    GenericSequenceInterface& g = generic(*o->any);
    g.genericAdd(a);
    // Inserting at 0 puts nested ahead of a, which is why a is found at index 1 below.
    g.genericInsert(nested, 0);
    EXPECT_EQ(entries(*o->any), are(nested, a));
    EXPECT_TRUE(g.genericContains(a));
    EXPECT_EQ(g.genericIndexOf(a), 1);
    EXPECT_EQ(g.genericAt(0).getImpl(), nested.getImpl());
    g.genericRemove(nested);
    EXPECT_EQ(entries(*o->any), are(a));
}

TEST_F(Adapter, AddAndInsertGoThroughTheTypedOperations) {
    Owner o = owner();
    Seq& s = *o->refs;
    std::vector<Node> n = fill(s, 2);
    Node c = node(), d = node();
    GenericSequenceInterface& g = generic(s);
    watch();
    // Both calls name a held element, so the unique sequence changes nothing and not even an empty
    // commit is recorded.
    g.genericAdd(n[0]);
    g.genericInsert(n[0], 0);
    EXPECT_EQ(entries(s), are(n[0], n[1])) << "a unique sequence holds it already";
    EXPECT_EQ(log.commits, 0);
    // Index 2 equals the size, so c goes to the end. d at 0 then shifts the rest right, giving d,
    // n[0], n[1], c with one commit for each insertion.
    g.genericInsert(c, 2);
    g.genericInsert(d, 0);
    EXPECT_EQ(entries(s), are(d, n[0], n[1], c));
    EXPECT_EQ(c->referrer.getImpl(), o.getImpl());
    EXPECT_EQ(log.commits, 2);
    EXPECT_EQ(log.modifyingOf(o, pk().refs), 2);
}

TEST_F(Adapter, EnsureAtExchangesAHeldElementAndInsertsANewOne) {
    Owner o = owner();
    struct Case {
        const char* what;
        int target;  // index into the elements: 0 to 2 held, 3 a new one
        unsigned long index;
        std::vector<int> expected;
        // Number of modifying notifications expected for the items property. A held element costs
        // one, even when it already stands at the index; a new one costs two.
        int modifying;
    } cases[] = {
        {"held, moved to the front", 2, 0, {2, 1, 0}, 1},
        {"new, in the middle", 3, 1, {0, 3, 1, 2}, 2},
        {"held, already there", 1, 1, {0, 1, 2}, 1},
    };
    for (const Case& c : cases) {
        // A new sequence for each case keeps an earlier case's order out of the next. The last
        // argument makes it unique; the one built with false further down accepts repeats.
        Seq s(o.getImpl(), pk().items.getImpl(), true);
        std::vector<Node> n = fill(s, 3);
        // Added to n but not to s, and only after fill(), so that target 3 means the element not
        // yet held.
        n.push_back(node());
        watch();
        // A held element trades places with the entry at the index instead of shifting the others:
        // moving 2 to index 0 turns 0, 1, 2 into 2, 1, 0, not 2, 0, 1. A new element does shift
        // them, giving 0, 3, 1, 2.
        generic(s).genericEnsureAt(n[c.target], c.index);
        std::vector<const ModelElement::Impl*> expected;
        for (int i : c.expected) expected.push_back(n[i].getImpl());
        EXPECT_EQ(entries(s), expected) << c.what;
        EXPECT_EQ(log.modifyingOf(o, pk().items), c.modifying) << c.what;
    }
    Seq list(o.getImpl(), pk().list.getImpl(), false);
    Node a = node(), b = node();
    list.add(a);
    list.add(b);
    generic(list).genericEnsureAt(b, 0);
    EXPECT_EQ(entries(list), are(b, a, b)) << "a sequence that is not unique inserts again";
}

TEST_F(Adapter, ReplaceGoesThroughThePositionsSet) {
    Owner o = owner();
    Seq& s = *o->refs;
    std::vector<Node> n = fill(s, 2);
    Node c = node();
    GenericSequenceInterface& g = generic(s);
    watch();
    // n[0] already stands at 0, so putting it at 1 as well would break uniqueness and raises.
    // Replacing n[1] by itself is allowed and commits nothing.
    EXPECT_EQ(raisedBy([&] { g.genericReplace(n[0], 1); }).key, "CannotAddSecondObject");
    g.genericReplace(n[1], 1);
    EXPECT_EQ(entries(s), are(n[0], n[1]));
    EXPECT_EQ(log.commits, 0);
    // One commit covers the whole exchange: the entry, the cleared referrer of n[1] and the new
    // referrer of c.
    g.genericReplace(c, 1);
    EXPECT_EQ(entries(s), are(n[0], c));
    EXPECT_FALSE(n[1]->referrer);
    EXPECT_EQ(c->referrer.getImpl(), o.getImpl());
    EXPECT_EQ(log.commits, 1);
}

TEST_F(Adapter, RemoveTakesTheFirstOccurrenceOnly) {
    Owner o = owner();
    Seq& s = *o->links;
    Node a = node(), b = node();
    // links accepts repeats, so a stands at 0 and 2, and a->linkedBy holds the owner once for
    // each. Removing the first occurrence must drop just one of those.
    for (const Node& e : {a, b, a}) s.add(e);
    GenericSequenceInterface& g = generic(s);
    EXPECT_EQ(g.genericIndexOf(a), 0);
    EXPECT_EQ(g.genericIndexOf(b), 1);
    watch();
    g.genericRemove(a);
    EXPECT_EQ(entries(s), are(b, a));
    EXPECT_EQ(entries(*a->linkedBy), are(o)) << "one of its two ends went";
    EXPECT_EQ(log.commits, 1);
    Node absent = node();
    // Starts the counts anew: the commit of the first removal must not show in the zero expected
    // next.
    watch();
    g.genericRemove(absent);
    EXPECT_EQ(log.commits, 0);
    EXPECT_FALSE(g.genericContains(absent));
}

TEST_F(Adapter, LookupsComparePerEntryWithoutResolvingWhileReadsResolve) {
    Owner o = owner();
    Node e = node(), f = node();
    Seq& s = *o->list;
    s.basicAdd(Node::proxyFor(model, e));
    s.basicAdd(Node::proxyFor(model, f));
    GenericSequenceInterface& g = generic(s);
    // The entry is still a proxy, a different object from e, so the lookup misses it. These two
    // checks must come before genericAt(0), which puts the resolved element in the proxy's place
    // and makes the same lookups succeed.
    EXPECT_EQ(g.genericIndexOf(e), -1);
    EXPECT_FALSE(g.genericContains(e));
    EXPECT_EQ(g.genericAt(0).getImpl(), e.getImpl());
    EXPECT_EQ(entries(s)[0], e.getImpl());
    EXPECT_EQ(g.genericIndexOf(e), 0);
    EXPECT_TRUE(g.genericContains(e));
    g.genericRemove(f);  // the search resolves the entry it reaches, then removes it
    EXPECT_EQ(entries(s), are(e));
}

TEST_F(Adapter, RemoveOfAnAbsentElementResolvesEveryProxyOnTheWay) {
    Owner o = owner();
    Node e = node(), f = node();
    Node stray = Node::danglingProxy(model);
    Seq& s = *o->list;
    for (const Node& p : {Node::proxyFor(model, e), stray, Node::proxyFor(model, f)}) s.basicAdd(p);
    Node absent = node();
    watch();
    // No entry matches, so the search runs to the end. The two proxies with a target are replaced
    // by e and f, stray stays as it is, and none of this counts as a commit.
    generic(s).genericRemove(absent);
    EXPECT_EQ(entries(s), are(e, stray, f));
    EXPECT_EQ(generic(s).genericAt(1).getImpl(), stray.getImpl())
        << "an unresolvable proxy is answered as it is";
    EXPECT_EQ(log.commits, 0);
}

TEST_F(Adapter, ClearAndRemoveAtKeepTheOtherSideInStep) {
    Owner o = owner();
    Seq& s = *o->refs;
    std::vector<Node> n = fill(s, 3);
    GenericSequenceInterface& g = generic(s);
    watch();
    g.genericRemoveAt(0);
    EXPECT_EQ(entries(s), are(n[1], n[2]));
    EXPECT_FALSE(n[0]->referrer);
    // Clearing two entries takes a single commit, which with the removal above makes the two
    // expected.
    g.genericClear();
    EXPECT_TRUE(s.empty());
    for (const Node& e : n) EXPECT_FALSE(e->referrer);
    EXPECT_EQ(log.commits, 2);
    watch();
    g.genericClear();
    EXPECT_EQ(log.commits, 1) << "an empty sequence still runs one bracket";
    EXPECT_EQ(log.modifyingOf(o, pk().refs), 1);
}

TEST_F(Adapter, BasicClearSkipsTheUpkeep) {
    Owner o = owner();
    Seq& s = *o->refs;
    std::vector<Node> n = fill(s, 2);
    rz::zero::Transaction t = model->beginTransaction();
    generic(s).basicClear();
    t.commit();
    EXPECT_TRUE(s.empty());
    // The back reference outlives the entry: whoever calls basicClear() has to deal with the other
    // side.
    EXPECT_EQ(n[0]->referrer.getImpl(), o.getImpl());
}

// What an ensureAt or a replace through the adapter changed, the entries and the
// other side of each, comes back whole on rollback and on undo.
TEST_F(Adapter, EnsureAtAndReplaceAreRolledBackAndUndone) {
    struct Case {
        const char* what;
        bool unique;
        std::function<void(GenericSequenceInterface&, const std::vector<Node>&, const Node&)> run;
    } cases[] = {
        {"ensureAt of a held element elsewhere", true,
         [](GenericSequenceInterface& g, const std::vector<Node>& n, const Node&) {
             g.genericEnsureAt(n[2], 0);
         }},
        {"ensureAt of a new element", true,
         [](GenericSequenceInterface& g, const std::vector<Node>&, const Node& fresh) {
             g.genericEnsureAt(fresh, 1);
         }},
        {"ensureAt in a list that inserts again", false,
         [](GenericSequenceInterface& g, const std::vector<Node>& n, const Node&) {
             // The list accepts repeats, so n[0] is inserted a second time: 0, 1, 2 becomes 0, 1,
             // 0, 2.
             g.genericEnsureAt(n[0], 2);
         }},
        {"replace", true,
         [](GenericSequenceInterface& g, const std::vector<Node>&, const Node& fresh) {
             g.genericReplace(fresh, 1);
         }},
        {"replace twice at one place", false,
         [](GenericSequenceInterface& g, const std::vector<Node>& n, const Node& fresh) {
             g.genericReplace(fresh, 1);
             // Both replacements hit index 1: 0, 1, 2 becomes 0, fresh, 2 and then 0, 2, 2. Going
             // back must reach n[1], not stop at fresh. The repeated n[2] is why this case needs
             // the list that is not unique.
             g.genericReplace(n[2], 1);
         }},
    };
    for (const Case& c : cases) {
        for (const bool undo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (undo ? ", undone" : ", rolled back"));
            Owner o = owner();
            Seq& s = c.unique ? *o->refs : *o->list;
            const std::vector<Node> n = fill(s, 3);
            const Node fresh = node();
            settle();
            const auto before = entries(s);
            {
                // The inner block sets the rollback point: without a commit, t rolls back when it
                // goes out of scope, before the entries are compared below.
                rz::zero::Transaction t = model->beginTransaction();
                c.run(generic(s), n, fresh);
                // Without this check, a change that did nothing would pass as correctly reverted.
                ASSERT_NE(entries(s), before);
                if (undo) {
                    t.commit();
                    ASSERT_TRUE(model->undo());
                }
            }
            EXPECT_EQ(entries(s), before);
            // Only the refs cases check back references: every held node must point to the owner
            // again, including one that was replaced, and fresh to nothing.
            if (c.unique) {
                for (const Node& held : n) EXPECT_EQ(held->referrer.getImpl(), o.getImpl());
                EXPECT_FALSE(fresh->referrer);
            }
        }
    }
}
