// The element set's type-erased wrapper: its gate and type test, and the typed
// operations it hands admitted elements to.
#include "SetSupport.hpp"

using namespace settest;
using rz::zero::GenericCollectionInterface;
using rz::zero::Transaction;

namespace {

// Drives sets of nodes through their type-erased wrapper and checks what becomes of each kind of
// element. Null and invalidated elements are passed over in silence, elements of another class
// raise an error, proxies wait in a map beside the members, and live nodes reach the typed insert
// and erase, which also update the node's end of the reference. The tests read members and pending
// proxies straight from the set. Where the absence or number of modifications matters, they call
// watch() first, so that the setup steps are not counted.
class SetWrapper : public SetTest {
protected:
    GenericCollectionInterface& wrapper(const Set& s) const { return *s.getGenericInterface(); }
};

}  // namespace

TEST_F(SetWrapper, NothingThatIsNotALiveElementOfTheClassGetsIn) {
    Owner o = owner();
    Set& s = *o->bagRefs;
    Node invalid = node();
    // Done before watch(), so the invalidation itself cannot show up in the log that is expected
    // to stay empty.
    invalid->invalidate();
    Owner foreign = owner();
    watch();
    // Neither element raises, unlike the foreign one below: the adds and removes return without
    // effect and the containment test answers false.
    for (const ModelElement& e : {ModelElement(), ModelElement(invalid)}) {
        wrapper(s).genericAdd(e);
        wrapper(s).genericEnsureAt(e, 3);
        wrapper(s).genericRemove(e);
        EXPECT_FALSE(wrapper(s).genericContains(e));
    }
    EXPECT_TRUE(log.modifications.empty());
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and the braced list could not be deduced.
    for (auto call : {+[](GenericCollectionInterface&w, const ModelElement&e) { w.genericAdd(e); },
                      +[](GenericCollectionInterface&w, const ModelElement&e) { w.genericEnsureAt(e, 0); },
                      +[](GenericCollectionInterface&w, const ModelElement&e) { w.genericRemove(e); }}) {
        const Raised r = raisedBy([&] { call(wrapper(s), foreign); });
        EXPECT_EQ(r.key, "CannotAddIncompatibleTypes");
        EXPECT_EQ(r.arguments, (std::vector<std::u16string>{u"seqtest.Owner", u"seqtest.Node"}));
    }
    // Asking about an element of another class is allowed and answers false; the error is kept for
    // the calls that would change the set.
    EXPECT_FALSE(wrapper(s).genericContains(foreign));
    EXPECT_EQ(wrapper(s).size(), 0u);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
    // The collection's own generic operations forward to the wrapper.
    EXPECT_EQ(raisedBy([&] { s.genericAdd(foreign); }).key, "CannotAddIncompatibleTypes");
    EXPECT_EQ(raisedBy([&] { s.genericRemove(foreign); }).key, "CannotAddIncompatibleTypes");
}

TEST_F(SetWrapper, AddAndRemoveGoThroughInsertAndEraseWithTheirUpkeep) {
    Owner o = owner();
    Node a = node(), b = node();
    Set& s = *o->bagRefs;
    wrapper(s).genericAdd(a);
    // The second add of the same node changes nothing, which is why three calls leave a size of 2.
    wrapper(s).genericAdd(a);
    wrapper(s).genericEnsureAt(b, 7);  // no positions: the index plays no part
    EXPECT_EQ(members(s), sorted(a, b));
    EXPECT_EQ(wrapper(s).size(), 2u);
    // The referrer is the node's own end of the reference. The insert points it at the owner, and
    // the removal below resets it to null.
    EXPECT_EQ(a->referrer.getImpl(), o.getImpl());
    EXPECT_TRUE(wrapper(s).genericContains(a));
    s.genericRemove(a);
    EXPECT_EQ(members(s), sorted(b));
    EXPECT_EQ(a->referrer.getImpl(), nullptr);
    EXPECT_FALSE(wrapper(s).genericContains(a));
    // A valid element that is not held: no bracket, nothing.
    watch();
    wrapper(s).genericRemove(a);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_EQ(log.commits, 0);
}

TEST_F(SetWrapper, AProxyIsNeverContainedAndLeavesWhereverItIs) {
    Owner o = owner();
    Node a = node();
    Node pa = Node::proxyFor(model, a), pb = Node::proxyFor(model, node()),
         stray = Node::proxyFor(model, node());
    Set& s = *o->bag;
    wrapper(s).genericAdd(pa);
    // The proxy went to the pending map and not to the members, so the size stays 0 and the
    // containment test answers false although the set knows the proxy.
    EXPECT_EQ(wrapper(s).size(), 0u);
    EXPECT_FALSE(wrapper(s).genericContains(pa));
    EXPECT_EQ(pending(s), sorted(pa));
    wrapper(s).genericRemove(stray);  // not pending: nothing changes
    EXPECT_EQ(pending(s), sorted(pa));
    wrapper(s).genericRemove(pa);
    EXPECT_EQ(pending(s), none());

    // A proxy that basicAdd made a member is contained, and so it is removed.
    {
        Transaction t = model->beginTransaction();
        // basicAdd puts the proxy straight among the members and bypasses the pending map.
        // Containment looks at the members, so this proxy is found.
        s.basicAdd(pb);
        t.commit();
    }
    EXPECT_TRUE(wrapper(s).genericContains(pb));
    wrapper(s).genericRemove(pb);
    EXPECT_FALSE(wrapper(s).genericContains(pb));
    EXPECT_TRUE(s.empty());
}

TEST_F(SetWrapper, GenericClearErasesWithUpkeepAndDropsProxiesBasicClearKeepsThem) {
    Owner o = owner();
    Node a = node(), b = node();
    Set& s = *o->bagChildren;
    wrapper(s).genericAdd(a);
    wrapper(s).genericAdd(b);
    wrapper(s).genericAdd(Node::proxyFor(model, node()));
    EXPECT_EQ(a->getContainer(), o.getImpl());
    watch();
    wrapper(s).genericClear();
    EXPECT_EQ(wrapper(s).size(), 0u);
    EXPECT_EQ(pending(s), none());
    EXPECT_NE(s.getProxies(), nullptr);  // emptied, not freed
    EXPECT_EQ(a->getContainer(), nullptr);
    EXPECT_EQ(b->getContainer(), nullptr);
    // Two members and one pending proxy left, yet the owner's property is announced as modified
    // once: the clear is a single bracket around the erasures.
    EXPECT_EQ(log.modifyingOf(o, pk().bagChildren), 1);
    wrapper(s).genericClear();  // an empty set still brackets
    EXPECT_EQ(log.modifyingOf(o, pk().bagChildren), 2);

    wrapper(s).genericAdd(a);
    wrapper(s).genericAdd(Node::proxyFor(model, node()));
    {
        Transaction t = model->beginTransaction();
        // Empties the members alone. The pending proxy stays, and a still names o as its container
        // although the set no longer holds it.
        wrapper(s).basicClear();
        t.commit();
    }
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(pending(s).size(), 1u);
    EXPECT_EQ(a->getContainer(), o.getImpl());  // no upkeep
}

TEST_F(SetWrapper, ASetIsNeitherASequenceNorAMap) {
    // A set built from just a property, with no element behind it, is enough here: the three
    // answers depend on the kind of collection and not on its contents.
    Set s(nullptr, pk().bag.getImpl());
    EXPECT_FALSE(wrapper(s).isSequenceInterface());
    EXPECT_FALSE(wrapper(s).isMapInterface());
    EXPECT_FALSE(wrapper(s).isMultimapInterface());
}
