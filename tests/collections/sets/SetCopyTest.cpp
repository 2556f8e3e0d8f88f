// Copying one element set over another and listing a set, with and without
// pending proxies. The allocator of this executable can be made to fail, to
// show that a copy that fails part-way leaves its target as it was.
#include "SetSupport.hpp"

#include "support/FailingAllocator.hpp"

#include <new>

using namespace settest;

namespace {

// Fixture for the copy tests. Its helper builds sets that belong to an owner but are not the ones
// stored in it, so that source and target can be filled and replaced freely.
class SetCopy : public SetTest {
protected:
    /// A set of `owner`'s bagRefs with `count` members and `proxies` pending proxies.
    std::unique_ptr<Set> filled(const Owner& o, int count, int proxies) {
        // The inverse property is set by hand before the inserts, because only then do the new
        // members come to refer back to the owner. The copy tests rely on those ends to see that a
        // copy leaves them alone.
        auto s = std::make_unique<Set>(o.getImpl(), pk().bagRefs.getImpl());
        s->setInverseProperty(pk().referrer.getImpl());
        // The handles are temporaries, so afterwards the set is what keeps the members and
        // proxies, apart from change records until `settle()` drops them.
        for (int i = 0; i < count; ++i) s->insert(node());
        for (int i = 0; i < proxies; ++i) s->insert(Node::proxyFor(model, node()));
        return s;
    }
};

}  // namespace

TEST_F(SetCopy, TheTargetTakesTheSourcesMembersAndProxiesWithoutUpkeep) {
    Owner o = owner(), p = owner();
    auto source = filled(o, 5, 2);
    auto target = filled(p, 3, 1);
    settle();
    // These two handles add a reference each, so they are made before the counts are taken.
    const Node first(*source->begin());
    const Node proxy(source->getProxies()->begin()->second);
    const std::int32_t rFirst = refs(first), rProxy = refs(proxy);
    watch();
    // Replaces what the target had: its own three members and its proxy are gone afterwards, as
    // the comparisons with the source show.
    target->basicCopyValues(*source);
    EXPECT_EQ(members(*target), members(*source));
    EXPECT_EQ(pending(*target), pending(*source));
    for (const auto& [id, element] : *source->getProxies())
        EXPECT_EQ(target->getProxies()->at(id).getImpl(), element.getImpl());
    EXPECT_EQ(listed(target->getAllValues()), listed(source->getAllValues()));  // the same order
    // One more reference, the target's. The source keeps its own.
    EXPECT_EQ(refs(first), rFirst + 1);
    EXPECT_EQ(refs(proxy), rProxy + 1);                 // shared, not duplicated
    EXPECT_EQ(first->referrer.getImpl(), o.getImpl());  // ends untouched
    EXPECT_TRUE(endCalls().empty());
    // The whole replacement is a single announcement, made for the target's owner `p`.
    EXPECT_EQ(log.modifyingOf(p, pk().bagRefs), 1);
}

TEST_F(SetCopy, AnEmptySourceLeavesNoMembersAndNoProxyMap) {
    Owner o = owner(), p = owner();
    Set empty(o.getImpl(), pk().bagRefs.getImpl());
    auto target = filled(p, 3, 2);
    watch();
    // Goes through the base class, as code that does not know the element type would. This call
    // makes its own bracket, so one commit is expected.
    rz::zero::ReferenceCollection& asCollection = *target;
    asCollection.copyContents(empty);
    EXPECT_TRUE(target->empty());
    // The map is dropped, not just emptied. Removing proxies one by one with `removeProxy` leaves
    // an empty map instead.
    EXPECT_EQ(target->getProxies(), nullptr);
    EXPECT_EQ(log.modifyingOf(p, pk().bagRefs), 1);
    EXPECT_EQ(log.commits, 1);
}

TEST_F(SetCopy, ASetCopiedOntoItselfIsUnchanged) {
    Owner o = owner();
    auto s = filled(o, 4, 2);
    const auto before = members(*s), proxiesBefore = pending(*s);
    watch();
    // Copying onto itself has to be recognised before anything is replaced, and it is not
    // announced either. A copy that first cleared its target would clear its source with it.
    s->basicCopyValues(*s);
    EXPECT_EQ(members(*s), before);
    EXPECT_EQ(pending(*s), proxiesBefore);
    EXPECT_TRUE(log.modifications.empty());
}

TEST_F(SetCopy, ASourceThatIsNotASetOfTheSameClassIsRefused) {
    Owner o = owner();
    auto target = filled(o, 2, 1);
    const auto before = members(*target), proxiesBefore = pending(*target);
    // Two sources that must be refused: another kind of collection holding the right class, and
    // the right kind of collection holding another class.
    ElementSequence<Node> sequence(o.getImpl(), pk().items.getImpl(), true);
    sequence.add(node());
    UnorderedElementSet<Command> commands(o.getImpl(), pk().any.getImpl());
    watch();
    // The casts give both sources the one type an initializer list needs. They also hide the
    // element type, so the mismatch can be found only at run time.
    for (const rz::zero::ReferenceCollection* source :
         {static_cast<const rz::zero::ReferenceCollection*>(&sequence),
          static_cast<const rz::zero::ReferenceCollection*>(&commands)}) {
        // The type is checked before the change is announced, so a refusal leaves the content as
        // it was and the log empty.
        const Raised r = raisedBy([&] { target->basicCopyValues(*source); });
        EXPECT_EQ(r.key, "CannotAddIncompatibleTypes");
        EXPECT_EQ(members(*target), before);
        EXPECT_EQ(pending(*target), proxiesBefore);
    }
    EXPECT_TRUE(log.modifications.empty());
}

TEST_F(SetCopy, ACopyThatFailsPartWayLeavesTheTargetAsItWas) {
    Owner o = owner(), p = owner();
    auto source = filled(o, 6, 3);
    auto target = filled(p, 2, 1);
    settle();
    const auto before = members(*target), proxiesBefore = pending(*target);
    const Node first(*source->begin());
    const std::int32_t rFirst = refs(first);
    // Fail each allocation of the copy in turn, the members' and the proxies', until one succeeds.
    bool copied = false;
    long failures = 0;
    // Allocations are counted from 1, hence `n + 1`. Each round fails one allocation later than
    // the last, until the copy makes fewer than that and succeeds.
    for (long n = 0; n < 100 && !copied; ++n) {
        bool failed = false;
        vdtest::alloc::failAt(n + 1);
        try {
            target->basicCopyValues(*source);
            copied = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // Disarmed before the checks below, which allocate on their own.
        vdtest::alloc::disarm();
        if (!failed) break;
        ++failures;
        settle();
        EXPECT_EQ(members(*target), before) << "allocation " << n;
        EXPECT_EQ(pending(*target), proxiesBefore) << "allocation " << n;
        // Entries already copied when the failure came must have released their references again.
        // A half-built copy left behind would show here as a higher count.
        EXPECT_EQ(refs(first), rFirst) << "allocation " << n;
    }
    EXPECT_TRUE(copied);
    EXPECT_GT(failures, 2);  // the members' buckets and entries, and the proxies' map
    EXPECT_EQ(members(*target), members(*source));
}

TEST_F(SetCopy, ListingsGiveMembersInIterationOrderThenProxies) {
    Owner o = owner();
    Set& s = *o->bag;
    Node pa = Node::proxyFor(model, node()), pb = Node::proxyFor(model, node());
    s.insert(pa);
    s.insert(pb);
    EXPECT_TRUE(s.getAllValues().empty());
    // The order among proxies is not promised, so the listing is sorted before it is compared.
    EXPECT_EQ(sorted(pa, pb), [&] {
        auto l = listed(s.getAllValuesAndProxies());
        // `std::less<>` orders any two pointers consistently, which the built-in `<` does not
        // guarantee for pointers to unrelated objects.
        std::sort(l.begin(), l.end(), std::less<>());
        return l;
    }());

    std::vector<Node> nodes;
    for (int i = 0; i < 50; ++i) nodes.push_back(node());
    for (const Node& n : nodes) s.insert(n);
    std::vector<const ModelElement::Impl*> iteration;
    for (const Node& n : s) iteration.push_back(n.getImpl());
    EXPECT_EQ(listed(s.getAllValues()), iteration);
    const auto all = listed(s.getAllValuesAndProxies());
    // 50 members and 2 proxies. An ASSERT, because the iterators at offset 50 below need that many
    // entries.
    ASSERT_EQ(all.size(), 52u);
    // The first 50 entries must follow the set's iteration exactly. The proxies were inserted
    // before any member and still come last.
    EXPECT_EQ(std::vector<const ModelElement::Impl*>(all.begin(), all.begin() + 50), iteration);
    std::vector<const ModelElement::Impl*> tail(all.begin() + 50, all.end());
    std::sort(tail.begin(), tail.end(), std::less<>());
    EXPECT_EQ(tail, sorted(pa, pb));
    // Not the order of insertion.
    std::vector<const ModelElement::Impl*> inserted;
    for (const Node& n : nodes) inserted.push_back(n.getImpl());
    EXPECT_NE(iteration, inserted);
}
