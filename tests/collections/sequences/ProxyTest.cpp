// Proxies held in element sequences: resolution in place through the model
// table, the lists with and without unresolved proxies, replacement by the
// framework and the question whether an entry stands for an element.
#include "Support.hpp"

using namespace seqtest;
using rz::zero::Transaction;

namespace {

using Seq = ElementSequence<Node>;

using Proxies = SequenceTest;

}  // namespace

TEST_F(Proxies, AnEmptySequenceHasNothingToResolve) {
    Owner o = owner();
    Seq& s = *o->refs;
    // With no entries both calls must simply return.
    s.resolveAll();
    s.resolveLocal();
    EXPECT_TRUE(s.getAllValues().empty());
    EXPECT_TRUE(s.getAllValuesAndProxies().empty());
    EXPECT_FALSE(s.basicContainsProxyTo(node()));
}

TEST_F(Proxies, AProxyThatGivesNoValidElementStaysAndIsTriedAgain) {
    Owner o = owner();
    Node a = node();
    // Three proxies that cannot be exchanged for a valid element, each for another reason. All are
    // treated alike: the entry stays and nothing is raised.
    struct Case {
        const char* what;
        Node proxy;
    } cases[] = {{"names no element", Node::danglingProxy(model)},
                 {"names an invalid element", Node::proxyOfAnInvalidElement(model)},
                 {"names another proxy", Node::proxyOfAProxy(model)}};
    for (const Case& c : cases) {
        Seq s(o.getImpl(), pk().list.getImpl(), false);
        s.basicAdd(a);
        s.basicAdd(c.proxy);
        // Each call tries the proxy again and leaves it in place, as does the read through
        // positionAt, which then answers the proxy itself.
        s.resolveAll();
        s.resolveLocal();
        EXPECT_EQ(entries(s), are(a, c.proxy)) << c.what;
        EXPECT_EQ(s.positionAt(1).get().getImpl(), c.proxy.getImpl()) << c.what;
        EXPECT_EQ(s.getGenericInterface()->size(), 2u) << c.what;
        // getAllValues leaves out a proxy it could not resolve, so it lists one value while size()
        // and getAllValuesAndProxies count two entries.
        std::vector<ModelElement> values = s.getAllValues();
        ASSERT_EQ(values.size(), 1u) << c.what;
        EXPECT_EQ(values[0].getImpl(), a.getImpl());
        std::vector<ModelElement> stored = s.getAllValuesAndProxies();
        ASSERT_EQ(stored.size(), 2u) << c.what;
        EXPECT_EQ(stored[1].getImpl(), c.proxy.getImpl());
    }
}

TEST_F(Proxies, ReadingResolvesInPlaceOutsideAnyBracket) {
    Owner o = owner();
    Node a = node(), b = node();
    Node pa = Node::proxyFor(model, a);
    Node pb = Node::proxyFor(model, b);
    Seq& s = *o->children;
    for (const Node& n : {pa, pb}) s.basicAdd(n);
    // Taken after basicAdd, so the count includes the entry's own reference. Resolving the entry
    // must give back exactly that one.
    const std::int32_t rpa = refs(pa);
    watch();
    // Reading one position resolves that entry only, so pb remains until getAllValues goes through
    // the whole list.
    EXPECT_EQ(s.positionAt(0).get().getImpl(), a.getImpl());
    EXPECT_EQ(entries(s), are(a, pb));
    EXPECT_EQ(refs(pa), rpa - 1) << "the proxy's entry is released";
    EXPECT_EQ(s.positionAt(0).get().getImpl(), a.getImpl());
    std::vector<ModelElement> values = s.getAllValues();
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(entries(s), are(a, b));
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
    // basicAdd set no container and neither does resolution. Code that needs the container has to
    // set it some other way, as replaceProxy does.
    EXPECT_EQ(a->getContainer(), nullptr) << "resolution does no upkeep";
}

TEST_F(Proxies, ResolveLocalLeavesProxiesOfOtherModels) {
    Owner o = owner();
    Node a = node(), b = node();
    Node local = Node::proxyFor(model, a);
    // Both elements come from node(), and only the last argument sets the two proxies apart.
    // resolveLocal therefore goes by what the proxy says, not by where its element lives.
    Node crossing = Node::proxyFor(model, b, true);
    Seq& s = *o->list;
    for (const Node& n : {local, crossing}) s.basicAdd(n);
    s.resolveLocal();
    EXPECT_EQ(entries(s), are(a, crossing));
    s.resolveAll();
    EXPECT_EQ(entries(s), are(a, b));
}

TEST_F(Proxies, AProxyResolvesToAnElementInAnotherModel) {
    Model elsewhere = Model::create();
    Owner o = owner();
    Node far = Node::create(elsewhere);
    // The element belongs to the other model, so the proxy is marked as crossing; resolveAll
    // follows such a proxy.
    Node p = Node::proxyFor(model, far, true);
    o->remote->basicAdd(p);
    o->remote->resolveAll();
    EXPECT_EQ(entries(*o->remote), are(far));
}

TEST_F(Proxies, AUniqueSequenceMayHoldAnElementTwiceAfterResolution) {
    Owner o = owner();
    Node a = node();
    o->items->add(a);
    // The uniqueness check compares the entries as they stand, and a proxy for a is not a, so it
    // is let in. Resolution does not check again, so a unique sequence can end up with a repeat.
    o->items->add(Node::proxyFor(model, a));
    o->items->resolveAll();
    EXPECT_EQ(entries(*o->items), are(a, a));
}

TEST_F(Proxies, WithAnOppositeEndTheResolvedElementMustAlreadyNameTheOwner) {
    Owner o = owner(), other = owner();
    Node single = node(), multi = node();
    // basicAdd leaves the opposite ends alone, so they can be set separately below to a wrong
    // owner and then to the right one.
    o->refs->basicAdd(Node::proxyFor(model, single));
    o->links->basicAdd(Node::proxyFor(model, multi));
    single->referrer = other;  // their ends name another owner
    multi->linkedBy->basicAdd(other);
    o->refs->resolveAll();
    o->links->resolveAll();
    // m_values is read directly because reading through a position would itself try to resolve the
    // entry.
    EXPECT_TRUE(o->refs->m_values[0]->isProxy());
    EXPECT_TRUE(o->links->m_values[0]->isProxy());
    EXPECT_TRUE(o->refs->getAllValues().empty());

    single->referrer = o;
    // linkedBy now names both owners. It is enough that this sequence's owner is among them, and
    // the earlier failure does not stop the second resolveAll.
    multi->linkedBy->basicAdd(o);
    o->refs->resolveAll();
    o->links->resolveAll();
    EXPECT_EQ(entries(*o->refs), are(single));
    EXPECT_EQ(entries(*o->links), are(multi));
}

TEST_F(Proxies, WithoutAnOwnerOnlyACompositeSequenceTakesResolvedElements) {
    Node a = node();
    a->referrer = owner();
    // The copies have no owner, and their opposite ends are given by hand. listCopy has none.
    Seq refsCopy(nullptr, pk().refs.getImpl(), false);
    refsCopy.setInverseProperty(pk().referrer.getImpl());
    Seq partsCopy(nullptr, pk().parts.getImpl(), false);
    partsCopy.setInverseProperty(pk().partOf.getImpl());
    Seq listCopy(nullptr, pk().list.getImpl(), false);
    for (Seq* s : {&refsCopy, &partsCopy, &listCopy}) s->basicAdd(Node::proxyFor(model, a));
    // With no owner there is nothing to find in a's referrer, so the proxy stays. The composite
    // sequence accepts the element without that check, and listCopy resolves too because it has no
    // opposite end to check.
    EXPECT_TRUE(refsCopy.getAllValues().empty());
    EXPECT_TRUE(refsCopy.m_values[0]->isProxy());
    EXPECT_EQ(partsCopy.getAllValues().size(), 1u);
    EXPECT_EQ(entries(partsCopy), are(a));
    listCopy.resolveAll();
    EXPECT_EQ(entries(listCopy), are(a));
    EXPECT_FALSE(refsCopy.basicContainsProxyTo(a)) << "an owner-less sequence answers false";
}

TEST_F(Proxies, GetAllValuesListsAnInvalidElementThatIsNoProxy) {
    Owner o = owner();
    Node a = node();
    o->list->add(a);
    // The entry is invalidated after it was stored. getAllValues leaves out unresolved proxies
    // only and does not test other entries for validity, so callers may receive an invalid
    // element.
    a->invalidate();
    std::vector<ModelElement> values = o->list->getAllValues();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].getImpl(), a.getImpl());
}

TEST_F(Proxies, ReplaceProxyStoresWhatItIsGivenWithTheUpkeep) {
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Node p = Node::proxyFor(model, b);
    o->refs->basicAdd(a);
    o->refs->basicAdd(p);
    o->children->basicAdd(p);
    o->list->basicAdd(p);
    // a was stored without upkeep, so only its entry's reference is at stake: replacing it must
    // lower the count by one.
    const std::int32_t ra = refs(a);
    watch();
    // The framework calls it inside a change of its own.
    Transaction t = model->beginTransaction();
    o->refs->replaceProxy(b, 1);
    o->refs->replaceProxy(c, 0);  // an entry that is no proxy is replaced all the same
    EXPECT_EQ(entries(*o->refs), are(c, b));
    EXPECT_EQ(refs(a), ra - 1);
    const auto* r = pk().referrer.getImpl();
    // The comparison is exact and in call order: index 1 was replaced first. No end call is made
    // for a, the entry that was pushed out.
    EXPECT_EQ(endCalls(), (std::vector<EndCall>{{EndCall::InverseAdd, b.getImpl(), o.getImpl(), r},
                                                {EndCall::InverseAdd, c.getImpl(), o.getImpl(), r}}));
    EXPECT_EQ(b->referrer.getImpl(), o.getImpl());
    o->children->replaceProxy(b, 0);
    EXPECT_EQ(b->getContainer(), o.getImpl());
    // Emptied so that the check after the next replacement sees only the calls made by list, which
    // has no opposite end and must make none.
    endCalls().clear();
    o->list->replaceProxy(b, 0);
    EXPECT_EQ(entries(*o->list), are(b));
    EXPECT_TRUE(endCalls().empty());
    t.commit();
    // replaceProxy does not announce the change itself, for any of the three properties, even with
    // the upkeep done.
    for (const Property* p : {&pk().refs, &pk().children, &pk().list}) EXPECT_EQ(log.modifyingOf(o, *p), 0);

    // An entry always holds an element: an empty handle is not stored.
    o->list->replaceProxy(Node(), 0);
    EXPECT_EQ(entries(*o->list), are(b));
}

TEST_F(Proxies, BasicContainsProxyToPutsTheElementInTheFirstMatchingProxysPlace) {
    Owner o = owner();
    Node a = node(), b = node();
    Owner notANode = owner();
    Node pa1 = Node::proxyFor(model, a), pa2 = Node::proxyFor(model, a);
    Node pOwner = Node::proxyFor(model, notANode);
    Seq& s = *o->refs;  // an opposite end that does not name the owner does not matter here
    // The order matters: the search has to pass a proxy for an element of another class before it
    // reaches pa1, and b separates the two proxies for a.
    for (const Node& n : {pOwner, pa1, b, pa2}) s.basicAdd(n);
    // Counted after the entries are in. The search looks at the elements behind the proxies, and
    // any reference it takes for that must be gone when it returns.
    const std::int32_t ra = refs(a), rOwner = refs(notANode);
    watch();
    EXPECT_FALSE(s.basicContainsProxyTo(pa1)) << "the argument itself is a proxy";
    EXPECT_FALSE(s.basicContainsProxyTo(notANode)) << "its class is not the sequence's";
    EXPECT_FALSE(s.basicContainsProxyTo(b)) << "held, but not through a proxy";
    EXPECT_EQ(refs(a), ra);
    EXPECT_EQ(refs(notANode), rOwner) << "the peeked element is given back";
    // Despite its name the call changes the sequence: each true answer puts a in place of one
    // proxy. The first call uses up pa1, the second pa2, and the third finds no proxy left and
    // answers false, though a is held twice.
    EXPECT_TRUE(s.basicContainsProxyTo(a));
    EXPECT_EQ(entries(s), are(pOwner, a, b, pa2));
    EXPECT_EQ(refs(a), ra + 1) << "one reference for the entry, none left over from the peek";
    EXPECT_TRUE(s.basicContainsProxyTo(a));
    EXPECT_EQ(entries(s), are(pOwner, a, b, a));
    EXPECT_FALSE(s.basicContainsProxyTo(a));
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
}

TEST_F(Proxies, ASequenceOfBaseCommandsResolvesToAnyCommandClass) {
    Owner o = owner(), nested = owner();
    Node a = node();
    ElementSequence<Command>& s = *o->any;
    s.basicAdd(Node::proxyFor(model, a));
    s.basicAdd(Node::proxyFor(model, nested));
    // Only the matching entry is exchanged here, at index 1; the proxy for a waits for resolveAll.
    // An Owner is admitted because the element class is Command, where a sequence of Node refuses
    // it.
    EXPECT_TRUE(s.basicContainsProxyTo(nested));
    s.resolveAll();
    EXPECT_EQ(entries(s), are(a, nested));
}
