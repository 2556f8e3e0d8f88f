// Pending proxies of element sets: kept apart by identity, cross-model identities
// refused where the property's cross-model flag is set, and resolved into
// members by the four operations of the framework.
#include "SetSupport.hpp"

#include "rz/ProxyIdHasher.hpp"
#include "support/FailingAllocator.hpp"

#include <algorithm>
#include <functional>
#include <new>
#include <string>

using namespace settest;
using rz::zero::ElementId;
using rz::zero::Transaction;

namespace {

using Third = boost::optional<std::u16string>;
// The three constants cover the forms a third part can take: absent, present with text, and
// present without text. The tests treat an identity as cross-model when the optional holds a
// value, whatever that value is.
const Third kLocal = boost::none;
const Third kCross = Third(u"x");
const Third kEmptyThird = Third(u"");

using Hasher = rz::zero::services::hashers::RZ0Hasher<ProxyId>;

// Adds to the shared fixture a way to build a proxy with a chosen third part, which Node::proxyFor
// offers only as a choice between two forms.
class SetProxies : public SetTest {
protected:
    /// A proxy for `target` whose identity has the third part `third`.
    Node proxyWithThird(const ModelElement& target, boost::optional<std::u16string> third) {
        const ModelElement::Impl* t = target.getImpl();
        // The first two parts come from the target itself, so proxies made for one target with
        // different third parts differ in nothing else. The UUID passed on below is the target's
        // too.
        ProxyId id(ElementId{t->getModelImpl()->identity(), t->identifier()}, std::move(third));
        return Node{ModelElement(new Node::Impl(model, t->getUuid(), std::move(id)))};
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Identities and the map.

TEST_F(SetProxies, IdentitiesThatDifferOnlyInTheirThirdPartShareAHashButNotAnEntry) {
    const ElementId id{u"model", u"element"};
    const ProxyId local(id), cross(id, std::u16string(u"x")), empty(id, std::u16string());
    const Hasher hash;
    // The hash leaves the third part out, so these three identities collide by design and equality
    // alone has to separate them. The two unequal hashes below each change a single letter, one in
    // the element part and one in the model part, to show that both parts are hashed.
    EXPECT_EQ(hash(local), hash(cross));
    EXPECT_EQ(hash(local), hash(empty));
    EXPECT_NE(hash(local), hash(ProxyId(ElementId{u"model", u"elemenu"})));
    EXPECT_NE(hash(local), hash(ProxyId(ElementId{u"modem", u"element"})));
    EXPECT_FALSE(empty == local);  // present but empty is not absent

    Owner o = owner();
    Node a = node();
    Set& s = *o->bag;  // the flag is clear: every identity is admitted
    // Three proxies of one element land on the same hash. A map that compared hashes only, or
    // ignored the third part in its equality, would end with one entry instead of three.
    for (const Third& third : {kLocal, kCross, kEmptyThird}) s.insert(proxyWithThird(a, third));
    ASSERT_NE(s.getProxies(), nullptr);
    EXPECT_EQ(s.getProxies()->size(), 3u);
    // Pending proxies are not members: neither empty() nor the generic interface's size counts
    // them, although the map holds three.
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.getGenericInterface()->size(), 0u);
}

TEST_F(SetProxies, TheFirstOfEqualIdentitiesStaysAndEveryCallIsAnnounced) {
    Owner o = owner();
    Node a = node();
    Node first = Node::proxyFor(model, a), second = Node::proxyFor(model, a);
    Set& s = *o->bag;
    // Counts are read before the first insertion, so the later checks measure only what the set
    // itself holds.
    const std::int32_t r1 = refs(first), r2 = refs(second);
    watch();
    s.insert(first);
    s.insert(first);
    // A different proxy object with an identity equal to the first one's. The entry already there
    // wins, so the second object's count must return to its starting value.
    s.addProxy(second);
    EXPECT_EQ(pending(s), sorted(first));
    settle();  // the old contents kept for undo hold references too
    EXPECT_EQ(refs(first), r1 + 1);
    EXPECT_EQ(refs(second), r2);
    // One bracket and one commit for each of the three calls, though only the first call changed
    // the map.
    EXPECT_EQ(log.modifyingOf(o, pk().bag), 3);
    EXPECT_EQ(log.commits, 3);
}

TEST_F(SetProxies, TheCrossModelFlagRefusesCrossModelIdentitiesBeforeAnythingChanges) {
    struct Flag {
        const char* name;
        // A pointer to member lets one table row name the set to test; of() applies it to a fresh
        // owner on each round.
        std::unique_ptr<Set> Owner::Impl::*set;
        bool flagged;
    };
    const Flag flags[] = {{"flag clear", &Owner::Impl::bag, false},
                          {"flag set", &Owner::Impl::bagRemote, true}};
    // Confirms that the properties really carry the flag the table states, since the expected
    // outcomes further down are computed from that column. The temporary owner lives to the end of
    // the full expression, long enough for the flag to be read.
    for (const Flag& f : flags)
        ASSERT_EQ(of(owner(), f.set).getCollectionProperty().getImpl()->isCrossModel(), f.flagged) << f.name;
    struct Identity {
        const char* name;
        Third third;
    };
    const Identity identities[] = {
        {"local", kLocal}, {"cross-model", kCross}, {"empty third part", kEmptyThird}};
    struct Way {
        // The entry points through which a proxy can reach the map. The lambdas capture nothing,
        // so they convert to plain function pointers.
        const char* name;
        void (*add)(Set&, const Node&);
    };
    const Way ways[] = {
        {"insert", [](Set& s, const Node& p) { s.insert(p); }},
        {"addProxy", [](Set& s, const Node& p) { s.addProxy(p); }},
        {"basicAddWithProxy", [](Set& s, const Node& p) { s.basicAddWithProxy(p); }},
        {"genericAdd", [](Set& s, const Node& p) { s.genericAdd(ModelElement(p)); }},
    };
    // The loops give 2 flags x 3 identities x 4 ways x 2 states = 48 rounds. Refusal is expected
    // in 16 of them: the flagged set, two cross-model identities, four ways, two states.
    for (const Flag& f : flags) {
        for (const Identity& id : identities) {
            for (const Way& way : ways) {
                // A fresh set, and one that has a member and a pending proxy.
                for (const bool populated : {false, true}) {
                    const std::string what = std::string(f.name) + ", " + id.name + " identity, " + way.name +
                                             (populated ? ", populated" : ", fresh");
                    Owner o = owner();
                    Set& s = of(o, f.set);
                    Node member = node(), waiting = Node::proxyFor(model, node());
                    if (populated) {
                        s.insert(member);
                        // proxyFor without its last argument gives the local form, so this proxy
                        // is admitted even by the flagged set and the populated case starts with
                        // one pending entry.
                        s.insert(waiting);
                    }
                    const auto membersBefore = members(s), pendingBefore = pending(s);
                    Node proxy = proxyWithThird(node(), id.third);
                    // Undo contents from the setup hold references, so they are released before
                    // the baselines are read. Watching starts after that, which keeps the setup
                    // calls out of the log.
                    settle();
                    const std::int32_t rProxy = refs(proxy), rMember = refs(member), rWaiting = refs(waiting);
                    watch();

                    const std::string key = raisedBy([&] { way.add(s, proxy); }).key;
                    settle();
                    const bool refused = f.flagged && id.third.has_value();
                    // These checks hold whether the proxy is admitted or refused: a pending proxy
                    // never shows up as a member, and the elements already in the set keep their
                    // reference counts.
                    EXPECT_EQ(members(s), membersBefore) << what;
                    EXPECT_EQ(s.size(), membersBefore.size()) << what;
                    EXPECT_FALSE(s.contains(proxy)) << what;
                    EXPECT_EQ(refs(member), rMember) << what;
                    EXPECT_EQ(refs(waiting), rWaiting) << what;
                    if (refused) {
                        EXPECT_EQ(key, "CannotCreateCrossModelAssociation") << what;
                        EXPECT_EQ(pending(s), pendingBefore) << what;
                        EXPECT_EQ(refs(proxy), rProxy) << what;
                        // Only the fresh set can show this, because the populated one has had a
                        // map since its setup. The refusal must come before the map is allocated.
                        if (!populated) {
                            EXPECT_EQ(s.getProxies(), nullptr) << what << ": no map was made";
                        }
                        EXPECT_TRUE(log.modifications.empty()) << what;
                        EXPECT_EQ(log.commits, 0) << what;
                    } else {
                        EXPECT_EQ(key, "") << what;
                        auto expected = pendingBefore;
                        expected.push_back(proxy.getImpl());
                        // The expected list must be in the order pending() returns. std::less<>
                        // gives a total order on pointers, which the built-in comparison does not
                        // promise for unrelated objects.
                        std::sort(expected.begin(), expected.end(), std::less<>());
                        EXPECT_EQ(pending(s), expected) << what;
                        EXPECT_EQ(refs(proxy), rProxy + 1) << what;
                        // The property is asked from the set because it differs between the two
                        // flag rows.
                        EXPECT_EQ(log.modifyingOf(o, s.getCollectionProperty()), 1) << what;
                    }
                }
            }
        }
    }
}

TEST_F(SetProxies, AnAdmittedProxyThatCannotBeStoredLeavesThePendingProxiesAsTheyWere) {
    // The check passes on either state of the flag; every allocation after it
    // may fail, and none may leave a reference behind or give one back twice.
    struct Case {
        const char* name;
        std::unique_ptr<Set> Owner::Impl::*set;
        Third third;
    };
    const Case cases[] = {{"flag set, local identity", &Owner::Impl::bagRemote, kLocal},
                          {"flag clear, cross-model identity", &Owner::Impl::bag, kCross}};
    for (const Case& c : cases) {
        // Without a map the insertion has to create it as well as the entry, so both states are
        // tried to reach the failure points of each path.
        for (const bool hadMap : {false, true}) {
            Owner o = owner();
            Set& s = of(o, c.set);
            if (hadMap) s.insert(Node::proxyFor(model, node()));
            const auto before = pending(s);
            Node proxy = proxyWithThird(node(), c.third);
            settle();
            const std::int32_t r = refs(proxy);
            bool stored = false;
            long failures = 0;
            // Each round lets one more allocation succeed than the last. If an insertion made
            // three allocations, n = 0, 1 and 2 would fail and n = 3 would store the proxy,
            // leaving failures at 3. The bound of 100 keeps a set that never succeeds from looping
            // forever.
            for (long n = 0; n < 100 && !stored; ++n) {
                bool failed = false;
                vdtest::alloc::failAt(n + 1);
                try {
                    s.insert(proxy);
                    stored = true;
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
                // Disarmed before settle() and the expectations, which may allocate themselves and
                // must not meet the planned failure.
                vdtest::alloc::disarm();
                settle();
                if (!failed) break;
                ++failures;
                EXPECT_EQ(pending(s), before) << c.name << ", allocation " << n;
                EXPECT_EQ(refs(proxy), r) << c.name << ", allocation " << n;
            }
            EXPECT_TRUE(stored) << c.name;
            // Guards against an empty pass: if no allocation had failed, the checks inside the
            // loop would never have run.
            EXPECT_GT(failures, 0) << c.name;
            EXPECT_EQ(pending(s).size(), before.size() + 1) << c.name;
            // Exactly one reference after any number of failed attempts; a leak in a failed round
            // would have added up here.
            EXPECT_EQ(refs(proxy), r + 1) << c.name;
            EXPECT_TRUE(s.empty()) << c.name;
        }
    }
}

TEST_F(SetProxies, RemoveProxyFindsTheEntryByIdentityAlone) {
    Owner o = owner();
    Node a = node();
    Node first = Node::proxyFor(model, a), second = Node::proxyFor(model, a);
    Set& s = *o->bag;
    watch();
    s.removeProxy(first);  // no map yet: no bracket
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_EQ(log.commits, 0);

    const std::int32_t r1 = refs(first);
    s.insert(first);
    // The second proxy was never inserted, yet it removes the entry of the first, because the two
    // identities are equal. The reference given back is the first one's.
    s.removeProxy(second);
    EXPECT_EQ(pending(s), none());
    ASSERT_NE(s.getProxies(), nullptr);  // the map stays
    settle();                            // the old contents kept for undo hold references too
    EXPECT_EQ(refs(first), r1);
    s.removeProxy(first);  // not pending: bracketed, nothing changes
    // The three brackets are the insertion, the removal that matched and the removal that found
    // nothing. The call made before a map existed added none.
    EXPECT_EQ(log.modifyingOf(o, pk().bag), 3);
}

TEST_F(SetProxies, BasicAddWithProxySendsProxiesApartAndMakesNoUpkeep) {
    Owner o = owner();
    Node a = node();
    Node pb = Node::proxyFor(model, node());
    Set& s = *o->bagRefs;
    watch();
    s.basicAddWithProxy(a);
    s.basicAddWithProxy(pb);
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_EQ(pending(s), sorted(pb));
    // The element has become a member while its opposite end stays unset, so callers of this
    // operation have to keep the two sides in step themselves.
    EXPECT_EQ(a->referrer.getImpl(), nullptr);
    EXPECT_TRUE(endCalls().empty());
}

// ---------------------------------------------------------------------------
// Resolution.

TEST_F(SetProxies, ResolvingMakesMembersWithoutAnnouncementOrUpkeep) {
    // One plain set and one containment set. For the second, the null container checked below
    // shows that resolving a proxy does not make the owner the element's container.
    for (auto member : {&Owner::Impl::bag, &Owner::Impl::bagChildren}) {
        Owner o = owner();
        Node a = node(), b = node();
        Node pa = Node::proxyFor(model, a), pb = Node::proxyFor(model, b);
        Set& s = of(o, member);
        s.insert(pa);
        s.insert(pb);
        settle();
        const std::int32_t rpa = refs(pa), ra = refs(a);
        watch();
        s.resolveAll();
        EXPECT_EQ(members(s), sorted(a, b));
        EXPECT_EQ(pending(s), none());
        // The map gives up its reference to the proxy as the set takes one to the element. The
        // counts are read without settle(), since resolving opens no bracket.
        EXPECT_EQ(refs(pa), rpa - 1);
        EXPECT_EQ(refs(a), ra + 1);
        EXPECT_TRUE(log.modifications.empty());
        EXPECT_EQ(log.commits, 0);
        EXPECT_EQ(a->getContainer(), nullptr);
        EXPECT_TRUE(endCalls().empty());
    }
}

TEST_F(SetProxies, WithoutAnOwnerOnlyTheLocalResolutionRuns) {
    Node a = node();
    Set s(nullptr, pk().bag.getImpl());
    s.insert(Node::proxyFor(model, a));
    // With a null owner this call returns with the proxy still pending, though its identity is
    // local and resolveLocal() accepts the same proxy right after.
    s.resolveAll();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(pending(s).size(), 1u);
    s.resolveLocal();
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_EQ(pending(s), none());
}

TEST_F(SetProxies, AnOppositeEndThatDoesNotReferBackKeepsTheProxyPending) {
    struct Case {
        const char* name;
        std::unique_ptr<Set> Owner::Impl::*set;
        // Makes the element point back at the owner by writing its end directly, without going
        // through the set under test.
        void (*referBack)(const Node&, const Owner&);
    };
    const Case cases[] = {
        {"single-valued end", &Owner::Impl::bagRefs, [](const Node& n, const Owner& o) { n->referrer = o; }},
        {"multi-valued end", &Owner::Impl::bagLinks,
         [](const Node& n, const Owner& o) { n->linkedBy->m_values.push_back(o); }},
    };
    for (const Case& c : cases) {
        Owner o = owner();
        Node a = node();
        Set& s = of(o, c.set);
        s.insert(Node::proxyFor(model, a));
        s.resolveAll();
        s.resolveLocal();  // the same gate: no one-sided member
        EXPECT_TRUE(s.empty()) << c.name;
        EXPECT_EQ(pending(s).size(), 1u) << c.name;
        c.referBack(a, o);
        // Nothing but the element's own end has changed since the refused attempts, so that end is
        // what decides the outcome.
        s.resolveLocal();
        EXPECT_EQ(members(s), sorted(a)) << c.name;
        EXPECT_EQ(pending(s), none()) << c.name;
    }
}

TEST_F(SetProxies, AProxyThatGivesNoValidElementStaysPendingWithoutError) {
    Owner o = owner();
    // Three ways for a proxy to lead nowhere usable. They must be treated alike: no error, no
    // member, and the proxy kept for a later attempt.
    struct Case {
        const char* what;
        Node proxy;
    } cases[] = {{"names no element", Node::danglingProxy(model)},
                 {"names an invalid element", Node::proxyOfAnInvalidElement(model)},
                 {"names another proxy", Node::proxyOfAProxy(model)}};
    for (const Case& c : cases) {
        // A set built by hand on a real owner, so resolveAll() is not held back by a missing owner
        // as in the ownerless test.
        Set s(o.getImpl(), pk().bag.getImpl());
        s.insert(c.proxy);
        EXPECT_EQ(raisedBy([&] { s.resolveAll(); }).key, "") << c.what;
        EXPECT_EQ(raisedBy([&] { s.resolveLocal(); }).key, "") << c.what;
        EXPECT_FALSE(s.basicContainsProxyTo(node())) << c.what;
        EXPECT_TRUE(s.empty()) << c.what;
        EXPECT_EQ(pending(s), sorted(c.proxy)) << c.what;
    }
}

TEST_F(SetProxies, LocalResolutionLeavesEveryCrossModelIdentityPending) {
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Set& s = *o->bag;
    Node local = proxyWithThird(a, kLocal), cross = proxyWithThird(b, kCross),
         blank = proxyWithThird(c, kEmptyThird);
    for (const Node& p : {local, cross, blank}) s.insert(p);
    s.resolveLocal();
    EXPECT_EQ(members(s), sorted(a));
    // Of three pending proxies one is resolved and two stay. The identity whose third part is
    // present but empty counts as cross-model here too, and only resolveAll() takes it.
    EXPECT_EQ(pending(s), sorted(cross, blank));
    s.resolveAll();
    EXPECT_EQ(members(s), sorted(a, b, c));
    EXPECT_EQ(pending(s), none());
}

TEST_F(SetProxies, AProxyOfAMemberIsRetiredByEveryResolution) {
    struct Case {
        const char* name;
        void (*resolve)(Set&, const Node& member);
        bool crossModel;  // the form of identity the resolution looks at
    };
    const Case cases[] = {
        {"resolveAll", [](Set& s, const Node&) { s.resolveAll(); }, false},
        {"resolveLocal", [](Set& s, const Node&) { s.resolveLocal(); }, false},
        {"replaceProxy", [](Set& s, const Node& a) { s.replaceProxy(a, 0); }, true},
        {"basicContainsProxyTo", [](Set& s, const Node& a) { EXPECT_FALSE(s.basicContainsProxyTo(a)); },
         false},
    };
    for (const Case& c : cases) {
        Owner o = owner();
        Node a = node();
        // replaceProxy() looks for the cross-model form and the other operations here are given
        // the local one; with the wrong form the proxy would not be found by replaceProxy().
        Node pa = Node::proxyFor(model, a, c.crossModel);
        Set& s = *o->bagRefs;
        s.insert(a);
        // Inserting a proxy does not look for its element among the members, so one element can be
        // member and pending at once until a resolution clears it up.
        s.insert(pa);
        settle();
        const std::int32_t ra = refs(a), rpa = refs(pa);
        watch();
        c.resolve(s, a);
        EXPECT_EQ(members(s), sorted(a)) << c.name;
        EXPECT_EQ(pending(s), none()) << c.name;
        EXPECT_EQ(refs(pa), rpa - 1) << c.name;
        // The member's count is unchanged: resolving onto an existing member must not take a
        // second reference.
        EXPECT_EQ(refs(a), ra) << c.name;
        EXPECT_EQ(listed(s.getAllValuesAndProxies()), listed({a})) << c.name;
        EXPECT_TRUE(endCalls().empty()) << c.name;  // a member already: no second upkeep
    }
}

TEST_F(SetProxies, AnElementErasedWithItsUpkeepDoesNotComeBackThroughItsProxy) {
    Owner o = owner();
    Node a = node();
    Set& s = *o->bagChildren;
    s.insert(a);
    s.insert(Node::proxyFor(model, a));
    // Retires the proxy while its element is still a member. Were it left pending, the resolutions
    // after the erase could bring the element back.
    s.resolveAll();
    s.erase(s.find(a));
    EXPECT_EQ(a->getContainer(), nullptr);
    s.resolveAll();
    s.resolveLocal();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(a->getContainer(), nullptr);
}

TEST_F(SetProxies, ReplaceProxyTakesThePendingIdentityWithTheUpkeepOfItsSide) {
    struct Case {
        const char* name;
        std::unique_ptr<Set> Owner::Impl::*set;
        bool (*keptInStep)(const Node&, const Owner&);
    };
    // The element's persistent identity is its cross-model form: a proxy pending
    // under the local form is not the one it replaces.
    const Case cases[] = {
        {"opposite end", &Owner::Impl::bagRefs,
         [](const Node& n, const Owner& o) { return n->referrer.getImpl() == o.getImpl(); }},
        {"containment", &Owner::Impl::bagChildren,
         [](const Node& n, const Owner& o) { return n->getContainer() == o.getImpl(); }},
        {"plain", &Owner::Impl::bag, [](const Node&, const Owner&) { return true; }},
    };
    for (const Case& c : cases) {
        // The index does not influence the result. Values far beyond the set's size are as good as
        // 0, as the set has no positions to replace.
        for (unsigned long index : {0ul, 7ul, 1000000ul}) {
            Owner o = owner();
            Node a = node(), stranger = node(), b = node();
            Set& s = of(o, c.set);
            // The two proxies are pending under different forms: the first under the cross-model
            // one that replaceProxy() searches for, the second under the local one, so the second
            // must survive the whole round.
            Node pa = Node::proxyFor(model, a, true), pb = Node::proxyFor(model, b);
            s.insert(pa);
            s.insert(pb);
            s.replaceProxy(stranger, index);  // no pending identity: nothing
            s.replaceProxy(b, index);         // pending in its local form only: nothing
            EXPECT_TRUE(s.empty()) << c.name;
            EXPECT_EQ(pending(s), sorted(pa, pb)) << c.name;
            {
                // The framework replaces proxies inside its own transaction.
                Transaction t = model->beginTransaction();
                s.replaceProxy(a, index);
                t.commit();
            }
            EXPECT_EQ(members(s), sorted(a)) << c.name << " at " << index;
            EXPECT_EQ(pending(s), sorted(pb)) << c.name;
            EXPECT_TRUE(c.keptInStep(a, o)) << c.name;
        }
    }
    // Without an owner there is no side to keep.
    Node a = node();
    Set s(nullptr, pk().bagRefs.getImpl());
    // The inverse is set by hand so that the missing owner is the only reason for the upkeep to be
    // skipped.
    s.setInverseProperty(pk().referrer.getImpl());
    s.insert(Node::proxyFor(model, a, true));
    watch();
    s.replaceProxy(a, 0);
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_TRUE(endCalls().empty());
}

TEST_F(SetProxies, BasicContainsProxyToAnswersWhetherAProxyGaveWayToTheElement) {
    Owner o = owner();
    Node a = node(), b = node();
    Set& s = *o->bagRefs;
    EXPECT_FALSE(s.basicContainsProxyTo(a));  // no map
    Node pa = Node::proxyFor(model, a);
    s.insert(pa);
    watch();
    EXPECT_FALSE(s.basicContainsProxyTo(b));
    EXPECT_EQ(pending(s), sorted(pa));
    EXPECT_TRUE(s.empty());
    // The question changes the set: the proxy is resolved and its element becomes a member. Unlike
    // resolveAll(), this does not wait for the opposite end, as the element's referrer is never
    // set in this test.
    EXPECT_TRUE(s.basicContainsProxyTo(a));
    EXPECT_EQ(members(s), sorted(a));
    EXPECT_EQ(pending(s), none());
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
    // A false return reports that nothing was added, and the member list stays at one entry.
    EXPECT_FALSE(s.insertResolved(a));  // a member already
    EXPECT_EQ(members(s), sorted(a));
}
