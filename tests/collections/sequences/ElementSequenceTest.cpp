// The element sequence's structure, raw operations, membership, adding,
// replacing and removing, with the upkeep of the other side of each reference.
#include "Support.hpp"

#include "collections/sequences/ElementValue.hpp"

#include <stdexcept>

using namespace seqtest;
using rz::zero::Transaction;
using rz::zero::meta::Type;

namespace {

using Seq = ElementSequence<Node>;

// A row ties a reference property of the package to the Owner sequence that stores it and to the
// bookkeeping expected on the referenced element. Both member pointers in a row must name the same
// property; otherwise the tests would change one list and look for announcements of another.
struct PropertyCase {
    const char* name;
    Property TestPackage::*property;
    std::unique_ptr<Seq> Owner::Impl::*sequence;
    // Handed to otherSideHolds() to say where to look. With None there is no other side, so the
    // tests expect the answer to equal `upkeep != Upkeep::None`.
    Upkeep upkeep;
};

// Lets a failing parameterized test print the row's name instead of the raw bytes of the struct.
void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }

// The last row combines containment with an opposite end, and there just the opposite end is
// expected to be kept: adding to `parts` leaves the element's container null, unlike adding to
// `children`.
const PropertyCase kPropertyCases[] = {
    {"plain", &TestPackage::items, &Owner::Impl::items, Upkeep::None},
    {"containment", &TestPackage::children, &Owner::Impl::children, Upkeep::Container},
    {"singleOpposite", &TestPackage::refs, &Owner::Impl::refs, Upkeep::Referrer},
    {"multiOpposite", &TestPackage::links, &Owner::Impl::links, Upkeep::LinkedBy},
    {"containmentWithOpposite", &TestPackage::parts, &Owner::Impl::parts, Upkeep::PartOfOnly},
};

class Sequences : public SequenceTest {};
// Runs each test body once per row of kPropertyCases. A test reaches the list through of() and the
// property through property(), so it holds no knowledge of which kind of reference it is
// exercising, apart from the branches on `upkeep`.
class UpkeepByProperty : public SequenceTest, public ::testing::WithParamInterface<PropertyCase> {
protected:
    Seq& of(const Owner& o) const { return *(o.getImpl()->*GetParam().sequence); }
    const Property& property() const { return pk().*GetParam().property; }
};

}  // namespace

// ---------------------------------------------------------------------------
// Structure.

TEST_F(Sequences, NewSequenceIsEmptyWithItsAdapterAndNoOppositeEndOrFilter) {
    // Taken before the sequence exists, so that the sequence's own hold on the property shows as
    // exactly one more while it lives and as nothing once the inner scope ends.
    const std::int32_t propertyRefs = refs(pk().items);
    {
        // Built with no owner, over `items`, and unique.
        Seq s(nullptr, pk().items.getImpl(), true);
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.size(), 0u);
        EXPECT_TRUE(s.isUnique());
        EXPECT_EQ(s.getInverseProperty(), nullptr);
        EXPECT_EQ(s.getBloomFilter(), nullptr);
        auto* adapter = dynamic_cast<Seq::GenericSequence*>(s.getGenericInterface());
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->getCollection(), &s);
        // Comparing the addresses of two calls shows that the accessor hands out one stored handle
        // by reference, not a new temporary for each call.
        EXPECT_EQ(&s.getCollectionProperty(), &s.getCollectionProperty());
        EXPECT_EQ(s.getCollectionProperty().getImpl(), pk().items.getImpl());
        EXPECT_EQ(refs(pk().items), propertyRefs + 1);
    }
    EXPECT_EQ(refs(pk().items), propertyRefs);
}

TEST_F(Sequences, CollectionTypeIsTheElementClassWithANewReferenceEachCall) {
    Seq s(nullptr, pk().items.getImpl(), false);
    const std::int32_t before = refs(pk().node);
    {
        // Two handles are kept alive together, so the count must stand at before + 2 here and drop
        // back to before when both leave the scope. A result that borrowed the class without
        // counting it would fail the first check.
        Type a = s.getCollectionType();
        Type b = s.getCollectionType();
        EXPECT_EQ(a.getImpl(), pk().node.getImpl());
        EXPECT_EQ(refs(pk().node), before + 2);
    }
    EXPECT_EQ(refs(pk().node), before);
    ElementSequence<Command> commands(nullptr, pk().any.getImpl(), false);
    EXPECT_EQ(commands.getCollectionType().getImpl(), Command::metaClass().getImpl());
}

TEST_F(Sequences, DestroyingReleasesEachEntryOnceAndTellsNoOne) {
    Owner o = owner();
    Node a = node(), b = node();
    const std::int32_t ra = refs(a), rb = refs(b);
    {
        // The sequence has an owner and is given an opposite end by hand, so it has someone to
        // tell if destruction did any upkeep. It must not: destruction gives back references and
        // nothing else.
        Seq s(o.getImpl(), pk().refs.getImpl(), false);
        s.setInverseProperty(pk().referrer.getImpl());
        watch();
        s.basicAdd(a);
        s.basicAdd(b);
        // The second entry for `a` makes its count ra + 2, so the destructor has to release once
        // per entry, not once per distinct element.
        s.basicAdd(a);
        EXPECT_EQ(refs(a), ra + 2);
        // Discards what the three basicAdd calls logged. Whatever the log holds after the scope
        // can then come from the destructor alone.
        log.clear();
    }
    EXPECT_EQ(refs(a), ra);
    EXPECT_EQ(refs(b), rb);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(endCalls().empty());
}

// ---------------------------------------------------------------------------
// Raw operations: vector changes only, each in one bracket.

TEST_F(Sequences, BasicAddAppendsDuplicatesAndProxiesWithoutUpkeep) {
    Owner o = owner();
    Node a = node();
    Node p = Node::proxyFor(model, a);
    Seq& s = *o->refs;  // unique, with an opposite end
    // Starts the counting afresh, so the expectations below cover just the calls that follow and
    // not the setup.
    watch();
    s.basicAdd(a);
    EXPECT_EQ(log.commits, 1);
    // One value in the vector means one announcement, and the value 1 means that it came with a
    // single bracket open.
    EXPECT_EQ(log.depthsOf(o, pk().refs), std::vector<std::size_t>{1});
    // The list is unique, yet the raw append takes `a` again: the uniqueness test belongs to
    // add(), not to basicAdd().
    s.basicAdd(a);
    s.basicAddWithProxy(p);
    EXPECT_EQ(entries(s), are(a, a, p));
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(endCalls().empty());
    EXPECT_FALSE(a->referrer);
}

TEST_F(Sequences, BasicRemoveTakesTheFirstMatchOnlyAndNothingWhenAbsent) {
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Seq& s = *o->list;
    // With the entries a, b, a, a removal that took every match would leave b alone, and one that
    // took the last match would leave a, b. The expected b, a singles out removal of the first.
    for (const Node& n : {a, b, a}) s.basicAdd(n);
    settle();  // the old contents kept for undo hold references too
    const std::int32_t ra = refs(a);
    watch();
    // Removing an absent element must not open a bracket at all, hence zero commits and no
    // announcement. The log is not restarted afterwards, so the single commit checked further down
    // belongs to the removal of `a`.
    s.basicRemove(c);
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());
    s.basicRemove(a);
    EXPECT_EQ(entries(s), are(b, a));
    settle();
    EXPECT_EQ(refs(a), ra - 1);
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.modifyingOf(o, pk().list), 1);
}

TEST_F(Sequences, BasicClearAnnouncesOnceWithoutABracketOfItsOwn) {
    Owner o = owner();
    Node a = node();
    // Uses add() and not basicAdd(), so that `a` really has a container whose survival can be
    // checked after the raw clear.
    o->children->add(a);
    // `items` is empty at this point and `children` holds one entry, so the loop also shows that
    // clearing an empty sequence announces itself just the same.
    for (Seq* s : {o->items.get(), o->children.get()}) {
        watch();
        // basicClear() relies on a bracket opened by its caller. The announcement is therefore
        // expected at depth 1, this transaction; a bracket opened inside basicClear() would make
        // it 2.
        Transaction t = model->beginTransaction();
        s->basicClear();
        t.commit();
        EXPECT_TRUE(s->empty());
        EXPECT_EQ(log.depthsOf(o, s->getCollectionProperty()), std::vector<std::size_t>{1});
    }
    EXPECT_EQ(a->getContainer(), o.getImpl()) << "basicClear keeps the containment";
}

TEST_F(Sequences, BasicCopyValuesCopiesEntriesAsTheyAreIntoAnySequence) {
    Owner o = owner();
    Node a = node(), b = node();
    Node p = Node::proxyFor(model, b);
    Seq source(nullptr, pk().list.getImpl(), false);
    for (const Node& n : {a, p, a}) source.basicAdd(n);
    const std::int32_t ra = refs(a), rp = refs(p);
    Seq& target = *o->items;  // unique
    // Gives the target an entry of its own, which the copy must replace. An appending copy would
    // end as b, a, p, a.
    target.basicAdd(b);
    watch();
    // The target is unique but receives `a` twice, and the proxy arrives still unresolved: the
    // copy takes the entries as they stand, with no membership test and no resolving.
    target.basicCopyValues(source);
    EXPECT_EQ(entries(target), are(a, p, a));
    EXPECT_EQ(entries(source), are(a, p, a));
    // ra was read when the source already held `a` twice, so the two entries copied to the target
    // add exactly two.
    EXPECT_EQ(refs(a), ra + 2);
    EXPECT_EQ(refs(p), rp + 1);
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.modifyingOf(o, pk().items), 1);
    EXPECT_TRUE(endCalls().empty());

    // An empty source is a valid one and leaves the target empty; the copy after it shows that the
    // target can be filled again.
    Seq empty(nullptr, pk().list.getImpl(), false);
    target.copyContents(empty);
    EXPECT_TRUE(target.empty());
    target.copyContents(source);
    EXPECT_EQ(entries(target), are(a, p, a));
}

TEST_F(Sequences, BasicCopyValuesFromItselfChangesNothing) {
    Owner o = owner();
    Node a = node(), b = node();
    Seq& s = *o->list;
    for (const Node& n : {a, b}) s.basicAdd(n);
    const std::int32_t ra = refs(a);
    watch();
    // Source and target are the same object here, so a copy that emptied its target first would
    // lose the entries it was about to read. The three ways in must each notice this and stop
    // before opening a bracket.
    s.basicCopyValues(s);
    s.copyContents(s);
    rz::zero::ModelElement::Impl::_basicCopyValues(&s, &s);
    EXPECT_EQ(entries(s), are(a, b));
    EXPECT_EQ(refs(a), ra);
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());
}

namespace {

/// A node handle whose copies fail once a budget is spent, to make a copy of
/// a sequence fail part-way.
class FragileNode : public Node {
public:
    static inline int budget = -1;  // copies left before one fails; negative: no limit
    FragileNode() noexcept = default;
    explicit FragileNode(const ModelElement& e) : Node(e) {}
    // The Node base is copied before the budget is tested. When the body throws, the finished base
    // is destroyed again, so the failed copy itself leaves no reference behind and the counts in
    // the test measure the sequence alone.
    FragileNode(const FragileNode& o) : Node(o) {
        if (budget == 0) throw std::runtime_error("copy failed");
        if (budget > 0) --budget;
    }
    // Moves spend no budget and cannot throw, so a vector that grows can move its entries without
    // using up the copies that the test has allotted.
    FragileNode(FragileNode&&) noexcept = default;
    FragileNode& operator=(const FragileNode&) = default;
    FragileNode& operator=(FragileNode&&) noexcept = default;
    static const Class& metaClass() { return Node::metaClass(); }
};

}  // namespace

TEST_F(Sequences, BasicCopyValuesThatFailsPartWayLeavesTheTargetAsItWas) {
    Node a = node(), b = node(), c = node(), d = node();
    ElementSequence<FragileNode> source(nullptr, pk().list.getImpl(), false);
    ElementSequence<FragileNode> target(nullptr, pk().list.getImpl(), false);
    // The budget is still negative here, so filling the two sequences cannot fail.
    for (const Node& n : {a, b, c}) source.basicAdd(n);
    target.basicAdd(d);
    const std::int32_t ra = refs(a), rd = refs(d);
    // Copying a, b, c with a budget of 2: `a` lowers it to 1, `b` to 0, and `c` throws. Two copies
    // exist at that moment, and both must be released while the target keeps `d`.
    FragileNode::budget = 2;
    EXPECT_THROW(target.basicCopyValues(source), std::runtime_error);
    // Lifts the limit before anything else can copy a FragileNode. The budget is static, so it
    // would otherwise stay at zero for later copies too.
    FragileNode::budget = -1;
    EXPECT_EQ(entries(target), are(d));
    EXPECT_EQ(refs(a), ra);
    EXPECT_EQ(refs(d), rd);
}

TEST_F(Sequences, RawOperationsThroughTheElementFramework) {
    Owner o = owner();
    Node a = node(), b = node();
    Seq& s = *o->refs;
    Seq other(nullptr, pk().refs.getImpl(), false);
    other.basicAdd(b);
    using Impl = rz::zero::ModelElement::Impl;
    Impl::_basicAdd(&s, a);
    EXPECT_EQ(entries(s), are(a));
    // `s` holds `a` and `other` holds `b`, so the result b shows replacement through this entry
    // point as well.
    Impl::_basicCopyValues(&s, &other);
    EXPECT_EQ(entries(s), are(b));
    Impl::_basicRemove(&s, b);
    EXPECT_TRUE(s.empty());
    Impl::_basicAdd(&s, a);
    {
        // A null source empties the target. The test supplies the transaction itself, as it does
        // for basicClear().
        Transaction t = model->beginTransaction();
        Impl::_basicCopyValues(&s, nullptr);
        t.commit();
    }
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(endCalls().empty());
}

// ---------------------------------------------------------------------------
// Membership.

TEST_F(Sequences, ContainsAnswersByIdentityAndNeverForAProxy) {
    Owner o = owner();
    // `b` is never added directly; it is reachable just through the proxy `p`. `gone` is added
    // while valid and invalidated afterwards, so a false answer for it cannot be put down to its
    // absence.
    Node a = node(), b = node(), gone = node();
    Node p = Node::proxyFor(model, b);
    Seq& s = *o->list;
    for (const Node& n : {a, p, gone}) s.basicAdd(n);
    gone->invalidate();
    EXPECT_TRUE(s.contains(a));
    EXPECT_FALSE(s.contains(Node()));
    EXPECT_FALSE(s.contains(gone)) << "an invalid element";
    EXPECT_FALSE(s.contains(p)) << "a proxy, even one held";
    EXPECT_FALSE(s.contains(b)) << "held only through an unresolved proxy";
    EXPECT_EQ(entries(s), are(a, p, gone)) << "contains resolves nothing";
}

TEST_F(Sequences, ContainsAsksASingleValuedOppositeEndAndNotTheEntries) {
    Owner o = owner(), other = owner();
    Node a = node(), b = node();
    Seq& s = *o->refs;
    // basicAdd() leaves a->referrer unset, which puts the entries and the opposite end at odds on
    // purpose. contains() must side with the end: false for `a`, which is held, and true for `b`,
    // which is not.
    s.basicAdd(a);    // held, but its end names no one
    b->referrer = o;  // not held, but its end names the owner
    EXPECT_FALSE(s.contains(a));
    EXPECT_TRUE(s.contains(b));
    // An end that names some owner is not enough; it has to name this sequence's owner.
    a->referrer = other;
    EXPECT_FALSE(s.contains(a));

    Seq detached(nullptr, pk().refs.getImpl(), false);
    detached.setInverseProperty(pk().referrer.getImpl());
    Node c = node();
    EXPECT_FALSE(detached.contains(c)) << "an owner-less sequence holds nothing through an opposite end";
}

TEST_F(Sequences, ContainsTrustsTheFilterWhenItSaysAbsent) {
    // Lowers the process-wide threshold for this test and puts the default back in the destructor,
    // so it is restored even when the ASSERT below leaves the function early.
    struct Threshold {
        Threshold() { rz::zero::sequences::setBloomFilterThreshold(2); }
        ~Threshold() {
            rz::zero::sequences::setBloomFilterThreshold(rz::zero::sequences::kDefaultBloomFilterThreshold);
        }
    } threshold;
    Owner o = owner();
    Seq& s = *o->items;
    std::vector<Node> nodes;
    // Four adds against a threshold of 2 are enough for the unique sequence to have built its
    // filter.
    for (int i = 0; i < 4; ++i) {
        nodes.push_back(node());
        s.add(nodes.back());
    }
    ASSERT_NE(s.getBloomFilter(), nullptr);
    for (const Node& n : nodes) EXPECT_TRUE(s.contains(n));
    Node sneaked = node();
    s.m_values.push_back(sneaked);  // past the filter, so only a scan could find it
    EXPECT_FALSE(s.contains(sneaked));
    // Takes out the entry that the filter knows nothing of, so that vector and filter agree again
    // before the test ends.
    s.m_values.pop_back();
}

TEST_F(Sequences, ElementValuesAreTakenOutOfSingleValuesOfElementClasses) {
    using rz::zero::ValueMeta;
    Node a = node();
    const Type nodeType(pk().node);
    // Assembles a Value by hand from an entry count, a type and a boxed element. The box is
    // allocated here and handed over together with its deleter and cloner; a null element gives a
    // Value without a box.
    auto element = [&](std::uint32_t count, const Type& type, const ModelElement& e) {
        return Value(ValueMeta(type, count), e.getImpl() ? new ModelElement(e) : nullptr,
                     &Value::genericDeleter<ModelElement>, &Value::genericCloner<ModelElement>, nullptr,
                     nullptr);
    };
    const std::int32_t before = refs(a);
    {
        Value single = element(1, nodeType, a);
        ModelElement out = single.getValue<ModelElement>();
        EXPECT_EQ(out.getImpl(), a.getImpl());
        // One reference is held by the element boxed in `single` and one by `out`, so reading the
        // value copies the handle and leaves the box as it was.
        EXPECT_EQ(refs(a), before + 2);
        // The declared type is the Command class although the element is a Node. That passes,
        // because the check asks whether the type is an element class and does not compare it with
        // the class of the boxed element.
        Value commandTyped = element(1, Type(Command::metaClass()), a);
        EXPECT_FALSE(raisedBy([&] { commandTyped.checkCompatible<ModelElement>(); }));
    }
    EXPECT_EQ(refs(a), before);
    // An entry count of 0 with no box stands for an empty optional: it is compatible, and reading
    // it yields a null handle instead of an error.
    Value emptyOptional = element(0, nodeType, ModelElement());
    EXPECT_FALSE(raisedBy([&] { emptyOptional.checkCompatible<ModelElement>(); }));
    EXPECT_EQ(emptyOptional.getValue<ModelElement>().getImpl(), nullptr);

    // A value that must not be read as a single element, with the type name that the error has to
    // carry as its one argument.
    struct Refused {
        const char* what;
        Value value;
        std::u16string name;
    };
    Owner o = owner();
    Refused refused[] = {
        {"a sequence value", o->getPropertyValue(pk().items, Tag::PUBLIC_ACCESS), u"seqtest.Node"},
        {"a value of a primitive type",
         Value::make<std::u16string>(Type(rz::zero::meta::MetaRegistry::getInstance()->getType(u"String")),
                                     u"x"),
         u"String"},
        {"a value of the class of classes", element(1, Type(rz::zero::meta::Class::metaClass()), a),
         u"rz.zero.meta.Class"},
        {"a value with no type", element(1, Type(), a), u""},
    };
    for (const Refused& r : refused) {
        Raised raised = raisedBy([&] { r.value.checkCompatible<ModelElement>(); });
        EXPECT_EQ(raised.catalog, "rz0:messages") << r.what;
        EXPECT_EQ(raised.key, "CannotCastIncompatibleTypes") << r.what;
        EXPECT_EQ(raised.arguments, std::vector<std::u16string>{r.name}) << r.what;
        // Reading must raise as the explicit check does, so a caller who skips checkCompatible()
        // does not get an element out of an unsuitable value.
        EXPECT_TRUE(raisedBy([&] { (void)r.value.getValue<ModelElement>(); })) << r.what;
    }
    EXPECT_EQ(refs(a), before + 2) << "only the two refused values still hold it";
}

// ---------------------------------------------------------------------------
// Adding: one bracket, one announcement, and the other side in step.

TEST_P(UpkeepByProperty, AddAppendsInOneBracketAndKeepsTheOtherSideInStep) {
    Owner o = owner();
    Node a = node(), b = node();
    Seq& s = of(o);
    watch();
    // The append and the change on the other side must share a bracket: one commit and one
    // announcement for this property, whichever kind of upkeep the row asks for.
    s.add(a);
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.rollbacks, 0);
    EXPECT_EQ(log.modifyingOf(o, property()), 1);
    s.add(b);
    EXPECT_EQ(entries(s), are(a, b));
    for (const Node& n : {a, b})
        EXPECT_EQ(otherSideHolds(GetParam().upkeep, o, n), GetParam().upkeep != Upkeep::None);
    if (GetParam().upkeep == Upkeep::PartOfOnly) {
        EXPECT_EQ(a->getContainer(), nullptr) << "opposite end only";
    }
    if (GetParam().upkeep == Upkeep::Container) {
        EXPECT_EQ(a->getContainingProperty(), property().getImpl());
    }
}

TEST_P(UpkeepByProperty, AddAppendsThroughTheVirtualBasicAddThenKeepsTheOtherSideInStep) {
    // A sequence that replaces basicAdd sees every append that add makes.
    struct Spied : Seq {
        using Seq::Seq;
        // Records the element first and compares sizes before calling the base. On the first add
        // that is 0 entries + 1 against 1 recorded; if add() had stored the element beforehand, it
        // would be 1 + 1 against 1.
        void basicAdd(const ModelElement& element) override {
            appended.push_back(element.getImpl());
            EXPECT_EQ(entries(*this).size() + 1, appended.size()) << "called before the element is held";
            Seq::basicAdd(element);
        }
        std::vector<const ModelElement::Impl*> appended;
    };
    struct Threshold {
        Threshold() { rz::zero::sequences::setBloomFilterThreshold(1); }
        ~Threshold() {
            rz::zero::sequences::setBloomFilterThreshold(rz::zero::sequences::kDefaultBloomFilterThreshold);
        }
    } threshold;  // a unique sequence runs with its filter from its second entry on
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Spied s(o.getImpl(), property().getImpl(), property().getImpl()->isUnique());
    // The sequence is built by the test and not by the Owner, so its opposite end has to be set
    // here; without it the upkeep checks below would fail for the rows that have one.
    s.setInverseProperty(property().getImpl()->getOpposite());
    s.add(a);
    s.add(b);
    // The generic entry point must reach the same override, while the null element added next must
    // not reach it at all.
    s.genericAdd(c);
    s.add(Node());
    EXPECT_EQ(s.appended, are(a, b, c));
    EXPECT_EQ(entries(s), are(a, b, c));
    for (const Node& n : {a, b, c})
        EXPECT_EQ(otherSideHolds(GetParam().upkeep, o, n), GetParam().upkeep != Upkeep::None);
    s.add(a);
    // Three appends are recorded so far. Adding `a` again makes a fourth in a sequence that allows
    // duplicates and is dropped before basicAdd() in a unique one.
    EXPECT_EQ(s.appended.size(), s.isUnique() ? 3u : 4u) << "a unique sequence appends no held element";
}

TEST_P(UpkeepByProperty, InsertPlacesInOneBracketAndKeepsTheOtherSideInStep) {
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Seq& s = of(o);
    s.add(a);
    s.add(b);
    watch();
    // The new entry goes in front of the one at index 1, turning a, b into a, c, b, and the
    // returned iterator stands on it.
    Seq::iterator at = s.insert(s.positionAt(1), c);
    EXPECT_EQ(at - s.begin(), 1);
    EXPECT_EQ(entries(s), are(a, c, b));
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.depthsOf(o, property()), std::vector<std::size_t>{1});
    EXPECT_EQ(otherSideHolds(GetParam().upkeep, o, c), GetParam().upkeep != Upkeep::None);
}

TEST_P(UpkeepByProperty, EraseRemovesInOneBracketAndTheLeavingElementForgetsTheOwner) {
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Seq& s = of(o);
    for (const Node& n : {a, b, c}) s.add(n);
    settle();
    const std::int32_t rb = refs(b);
    watch();
    // After b leaves a, b, c, its index 1 belongs to c, and that is the position returned.
    Seq::iterator next = s.erase(s.positionAt(1));
    EXPECT_EQ(next - s.begin(), 1);
    EXPECT_EQ(next.slot()->getImpl(), c.getImpl());
    EXPECT_EQ(entries(s), are(a, c));
    settle();
    EXPECT_EQ(refs(b), rb - 1);
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.modifyingOf(o, property()), 1);
    EXPECT_FALSE(otherSideHolds(GetParam().upkeep, o, b));
    EXPECT_EQ(otherSideHolds(GetParam().upkeep, o, a), GetParam().upkeep != Upkeep::None);
    if (GetParam().upkeep == Upkeep::PartOfOnly) {
        EXPECT_EQ(endCalls(), (std::vector<EndCall>{{EndCall::InverseRemove, b.getImpl(), o.getImpl(),
                                                     pk().partOf.getImpl()}}));
    }
}

TEST_P(UpkeepByProperty, RangeEraseDisassociatesEveryElementFirstInOneBracket) {
    Owner o = owner();
    Node a = node(), b = node(), c = node(), d = node();
    Seq& s = of(o);
    for (const Node& n : {a, b, c, d}) s.add(n);
    watch();
    // The range is half open: positions 1 and 3 cover b and c, and d at index 3 stays.
    s.erase(s.positionAt(1), s.positionAt(3));
    EXPECT_EQ(entries(s), are(a, d));
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.modifyingOf(o, property()), 1);
    for (const Node& n : {b, c}) EXPECT_FALSE(otherSideHolds(GetParam().upkeep, o, n));
    for (const Node& n : {a, d})
        EXPECT_EQ(otherSideHolds(GetParam().upkeep, o, n), GetParam().upkeep != Upkeep::None);
    // The ends are told in list order, b and then c, within the one bracket.
    if (GetParam().upkeep == Upkeep::Referrer) {
        const auto* r = pk().referrer.getImpl();
        EXPECT_EQ(endCalls(), (std::vector<EndCall>{{EndCall::InverseRemove, b.getImpl(), o.getImpl(), r},
                                                    {EndCall::InverseRemove, c.getImpl(), o.getImpl(), r}}));
    }

    watch();
    // An empty range still opens a bracket and announces the property, so these two calls account
    // for two commits and two announcements, though no entry moves and no end is told.
    // basicRemove() of an absent element, by contrast, does neither.
    s.erase(s.positionAt(1), s.positionAt(1));
    s.erase(s.end(), s.end());
    EXPECT_EQ(entries(s), are(a, d));
    EXPECT_EQ(log.commits, 2);
    EXPECT_EQ(log.modifyingOf(o, property()), 2);
    EXPECT_TRUE(endCalls().empty());
}

TEST_P(UpkeepByProperty, SetReplacesInOneBracketIncomingElementFirst) {
    Owner o = owner();
    Node a = node(), b = node(), n = node();
    Seq& s = of(o);
    s.add(a);
    s.add(b);
    watch();
    s.positionAt(0).set(n);
    EXPECT_EQ(entries(s), are(n, b));
    EXPECT_EQ(log.commits, 1);
    EXPECT_EQ(log.modifyingOf(o, property()), 1);
    EXPECT_EQ(otherSideHolds(GetParam().upkeep, o, n), GetParam().upkeep != Upkeep::None);
    EXPECT_FALSE(otherSideHolds(GetParam().upkeep, o, a));
    // The recorded order matters: the incoming element is linked before the outgoing one is
    // unlinked, so a failure while linking comes before the old element has been touched.
    if (GetParam().upkeep == Upkeep::LinkedBy) {
        const auto* l = pk().linkedBy.getImpl();
        EXPECT_EQ(endCalls(), (std::vector<EndCall>{{EndCall::InverseAdd, n.getImpl(), o.getImpl(), l},
                                                    {EndCall::InverseRemove, a.getImpl(), o.getImpl(), l}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Properties, UpkeepByProperty, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequences, AddIgnoresNullAndInvalidElementsSilently) {
    Owner o = owner();
    Node gone = node();
    gone->invalidate();
    watch();
    for (Seq* s : {o->items.get(), o->refs.get(), o->children.get()}) {
        s->add(Node());
        s->add(gone);
        EXPECT_TRUE(s->empty());
        // The sequence stays empty, so begin() and end() are the same position here. The check is
        // that a refused insert returns a usable iterator and raises nothing.
        EXPECT_EQ(s->insert(s->begin(), Node()), s->end());
        EXPECT_EQ(s->insert(s->begin(), gone), s->end());
        EXPECT_TRUE(s->empty());
    }
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
}

TEST_F(Sequences, AddOfAHeldElementToAUniqueSequenceChangesAndAnnouncesNothing) {
    Owner o = owner();
    Node a = node(), b = node();
    o->refs->add(a);
    o->items->add(a);
    o->items->add(b);
    watch();
    // contains() decides the two lists differently: for `refs` it asks the element's referrer, for
    // `items` it looks to the list itself. A repeated add must be a complete no-op either way.
    o->refs->add(a);
    o->items->add(a);
    EXPECT_EQ(entries(*o->refs), are(a));
    EXPECT_EQ(entries(*o->items), are(a, b));
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_TRUE(endCalls().empty());
    EXPECT_EQ(a->referrer.getImpl(), o.getImpl());
}

TEST_F(Sequences, AddOfAHeldElementToANonUniqueSequenceAppendsItAgainWithItsUpkeep) {
    Owner o = owner();
    Node a = node();
    o->links->add(a);
    watch();
    // Both sides grow together: the second entry for `a` puts a second entry for `o` in
    // a->linkedBy, so later removals can undo them one for one.
    o->links->add(a);
    EXPECT_EQ(entries(*o->links), are(a, a));
    EXPECT_EQ(entries(*a->linkedBy), are(o, o));
    EXPECT_EQ(log.commits, 1);
}

TEST_F(Sequences, AddOfAProxyToAUniqueSequenceAppendsItEvenWhenHeld) {
    Owner o = owner();
    Node a = node();
    Node p = Node::proxyFor(model, a);
    // contains() answers false for a proxy, even a held one, so add() does not recognise the
    // second `p` as a duplicate. insert() compares the entries themselves, finds `p` at index 0
    // and leaves the size at 2.
    o->items->add(p);
    o->items->add(p);
    EXPECT_EQ(entries(*o->items), are(p, p));
    Seq::iterator at = o->items->insert(o->items->begin(), p);
    EXPECT_EQ(at - o->items->begin(), 0) << "insert's scan finds a held proxy";
    EXPECT_EQ(o->items->size(), 2u);
}

TEST_F(Sequences, TheCrossModelCheckComesFirst) {
    Owner o = owner();
    Model elsewhere = Model::create();
    Node foreign = Node::create(elsewhere);
    // The raw append makes no model check, which puts a foreign element into the unique list.
    // Adding it again below must raise the error and not pass silently as a duplicate, which shows
    // that the model check precedes the membership test.
    o->items->basicAdd(foreign);
    watch();
    for (Seq* s : {o->items.get(), o->list.get(), o->refs.get()}) {
        EXPECT_EQ(raisedBy([&] { s->add(foreign); }).key, "CannotCreateCrossModelAssociation");
        EXPECT_EQ(raisedBy([&] { s->insert(s->begin(), foreign); }).key, "CannotCreateCrossModelAssociation");
    }
    o->list->basicAdd(foreign);
    // An empty key means that nothing was raised. Replacing a foreign entry with a local element
    // is allowed, as is setting a position to the element it already holds, foreign or not.
    EXPECT_EQ(raisedBy([&] { o->list->positionAt(0).set(node()); }).key, "");
    EXPECT_EQ(raisedBy([&] { o->items->positionAt(0).set(foreign); }).key, "");  // the held element itself
    o->list->basicAdd(node());
    EXPECT_EQ(raisedBy([&] { o->list->positionAt(1).set(foreign); }).key,
              "CannotCreateCrossModelAssociation");
    EXPECT_EQ(entries(*o->items), are(foreign));
    EXPECT_TRUE(endCalls().empty());

    EXPECT_EQ(raisedBy([&] { o->remote->add(foreign); }).key, "CannotCreateCrossModelAssociation")
        << "the property's cross-model flag does not open the model check";
    Node stand = Node::proxyFor(model, Node::create(elsewhere), true);
    EXPECT_EQ(raisedBy([&] { o->items->add(stand); }).key, "CannotCreateCrossModelAssociation")
        << "a proxy lives in the model its identity names";
}

TEST_F(Sequences, InsertAtTheEndsAndAcrossAReallocation) {
    Owner o = owner();
    Node a = node(), b = node(), first = node(), last = node();
    Seq& s = *o->list;
    s.add(a);
    s.add(b);
    s.insert(s.end(), last);
    s.insert(s.begin(), first);
    EXPECT_EQ(entries(s), are(first, a, b, last));
    // Drops the spare capacity so that the next insert has to move the entries to new storage. The
    // iterator it returns must point there and not into the old block.
    s.m_values.shrink_to_fit();
    Node mid = node();
    Seq::iterator at = s.insert(s.positionAt(2), mid);
    EXPECT_EQ(at.slot()->getImpl(), mid.getImpl());
    EXPECT_EQ(entries(s), are(first, a, mid, b, last));
    // An argument that names an entry survives the reallocation it causes.
    s.m_values.shrink_to_fit();
    // The argument refers to an entry of the vector being changed. From first, a, mid, b, last the
    // insert gives last, first, a, mid, b, last; adding the entry at index 1 then appends first.
    s.insert(s.begin(), s.m_values.back());
    s.m_values.shrink_to_fit();
    s.add(s.m_values[1]);
    EXPECT_EQ(entries(s), are(last, first, a, mid, b, last, first));
}

TEST_F(Sequences, InsertOfAHeldElementAnswersWhereItStands) {
    Owner o = owner();
    std::vector<Node> n;
    for (int i = 0; i < 4; ++i) n.push_back(node());
    Seq& s = *o->items;
    for (const Node& e : n) s.add(e);
    watch();
    // Asks for index 0, but n[3] is already held in a unique list. It is not moved, and the
    // iterator reports its existing index 3.
    Seq::iterator at = s.insert(s.begin(), n[3]);
    EXPECT_EQ(at - s.begin(), 3);
    EXPECT_EQ(entries(s), are(n[0], n[1], n[2], n[3]));
    EXPECT_EQ(log.commits, 0);
}

// ---------------------------------------------------------------------------
// Replacing through a position.

TEST_F(Sequences, SetRefusesWhatReplaceLeavesToItsCaller) {
    Owner o = owner();
    Node a = node(), b = node(), gone = node();
    gone->invalidate();
    Seq& s = *o->items;
    s.add(a);
    s.add(b);
    watch();
    // The unique list already holds `b`, but at this very position, so the call is a quiet no-op
    // and not a second reference.
    s.positionAt(1).set(b);
    EXPECT_EQ(log.commits, 0) << "the element already there";
    EXPECT_EQ(raisedBy([&] { s.positionAt(1).set(Node()); }).key, "CannotAddNonExistentObject");
    EXPECT_EQ(raisedBy([&] { s.positionAt(1).set(gone); }).key, "CannotAddNonExistentObject");
    // `a` stands at index 0, so placing it at index 1 as well would break uniqueness. set() raises
    // an error where add() would silently ignore the element.
    Raised second = raisedBy([&] { s.positionAt(1).set(a); });
    EXPECT_EQ(second.catalog, "rz0:messages");
    EXPECT_EQ(second.key, "CannotAddSecondObject");
    EXPECT_TRUE(second.arguments.empty());
    EXPECT_EQ(entries(s), are(a, b));
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());

    Seq& list = *o->list;
    list.add(a);
    list.add(b);
    list.positionAt(1).set(a);
    EXPECT_EQ(entries(list), are(a, a)) << "a sequence that is not unique takes a second reference";
}

TEST_F(Sequences, SetAtAProxyOfTheSameElementResolvesItAndStops) {
    Owner o = owner();
    Node a = node();
    Node p = Node::proxyFor(model, a);
    Seq& s = *o->list;
    s.basicAdd(p);
    watch();
    // The proxy in the slot is resolved to `a` before the comparison, which then finds the same
    // element. The slot ends up with the real element in place of the proxy, yet no bracket is
    // opened and nothing is announced.
    s.positionAt(0).set(a);
    EXPECT_EQ(entries(s), are(a));
    EXPECT_EQ(log.commits, 0);
    EXPECT_TRUE(log.modifications.empty());
}

TEST_F(Sequences, ReplaceWithAProxyStoresItWithoutItsEnd) {
    Owner o = owner();
    Node a = node(), target = node(), b = node();
    Node p = Node::proxyFor(model, target);
    o->refs->add(a);
    o->children->add(b);
    watch();
    // Only the outgoing `a` is told. The incoming proxy gets no InverseAdd, so a single end call
    // is recorded instead of the usual pair.
    o->refs->positionAt(0).set(p);
    EXPECT_EQ(entries(*o->refs), are(p));
    EXPECT_EQ(
        endCalls(),
        (std::vector<EndCall>{{EndCall::InverseRemove, a.getImpl(), o.getImpl(), pk().referrer.getImpl()}}));
    o->children->positionAt(0).set(p);
    EXPECT_EQ(p->getContainer(), o.getImpl()) << "a proxy is contained all the same";
    EXPECT_EQ(b->getContainer(), nullptr);
}

TEST_F(Sequences, ReplaceAtAResolvingProxyDisassociatesTheResolvedElement) {
    Owner o = owner();
    Node target = node(), n = node();
    target->referrer = o;  // its end already names the owner: the proxy resolves
    Node p = Node::proxyFor(model, target);
    o->refs->basicAdd(p);
    watch();
    // The outgoing entry is the proxy, but the InverseRemove must go to the element it resolves
    // to, because that is where the end naming the owner is stored.
    o->refs->positionAt(0).set(n);
    EXPECT_EQ(entries(*o->refs), are(n));
    const auto* r = pk().referrer.getImpl();
    EXPECT_EQ(endCalls(), (std::vector<EndCall>{{EndCall::InverseAdd, n.getImpl(), o.getImpl(), r},
                                                {EndCall::InverseRemove, target.getImpl(), o.getImpl(), r}}));
    EXPECT_FALSE(target->referrer);
}

// ---------------------------------------------------------------------------
// Removing.

TEST_F(Sequences, EraseAnswersTheFollowingPosition) {
    Owner o = owner();
    Node a = node(), b = node(), c = node();
    Seq& s = *o->list;
    for (const Node& n : {a, b, c}) s.add(n);
    // Erasing the last entry gives end(); erasing the first gives begin(), where the second entry
    // now stands.
    Seq::iterator at = s.erase(s.positionAt(2));
    EXPECT_EQ(at, s.end());
    at = s.erase(s.begin());
    EXPECT_EQ(at, s.begin());
    EXPECT_EQ(at.slot()->getImpl(), b.getImpl());
}

TEST_F(Sequences, EraseWithAnOppositeEndAndNoOwnerPassesAnEmptyOwner) {
    Node a = node();
    Seq s(nullptr, pk().refs.getImpl(), false);
    s.setInverseProperty(pk().referrer.getImpl());
    s.basicAdd(a);
    // A missing owner does not suppress the call: the element's end is still told, with null in
    // the owner's place.
    s.erase(s.begin());
    EXPECT_EQ(
        endCalls(),
        (std::vector<EndCall>{{EndCall::InverseRemove, a.getImpl(), nullptr, pk().referrer.getImpl()}}));
}

TEST_F(Sequences, EraseOfAnUnresolvableProxyStillTellsItsEnd) {
    Owner o = owner();
    Node stray = Node::danglingProxy(model);
    o->refs->basicAdd(stray);
    watch();
    // There is no element to resolve to, so the proxy itself receives the InverseRemove and the
    // erase goes through without an error.
    o->refs->erase(o->refs->begin());
    EXPECT_TRUE(o->refs->empty());
    EXPECT_EQ(endCalls(), (std::vector<EndCall>{{EndCall::InverseRemove, stray.getImpl(), o.getImpl(),
                                                 pk().referrer.getImpl()}}));
}

TEST_F(Sequences, ContainmentFollowsTheCompositeListOfBaseCommands) {
    Owner o = owner(), nested = owner();
    Node a = node();
    ElementSequence<Command>& any = *o->any;
    // The same containment property as the Node list, seen through the base class Command. It can
    // therefore hold a Node and an Owner side by side, and the containment must be kept for both.
    ElementSequence<Command> commands(o.getImpl(), pk().children.getImpl(), false);
    commands.add(Command(a));
    commands.add(Command(nested));
    EXPECT_EQ(a->getContainer(), o.getImpl());
    EXPECT_EQ(nested->getContainer(), o.getImpl());
    // Erasing the whole range must clear the container and also the containing property, since an
    // element left with one of them would be half contained.
    commands.erase(commands.begin(), commands.end());
    EXPECT_EQ(a->getContainer(), nullptr);
    EXPECT_EQ(a->getContainingProperty(), nullptr);
    EXPECT_EQ(nested->getContainer(), nullptr);
    any.add(Command(a));
    any.add(Command(nested));
    EXPECT_EQ(any.size(), 2u);
}

TEST_F(Sequences, AFailureInsideAChangeEndsItsBracketWithoutCommitAndLeaksNothing) {
    Owner o = owner();
    Node a = node(), b = node();
    o->refs->add(b);
    settle();
    const std::int32_t ra = refs(a);
    watch();
    // Makes the upkeep of the next add raise an error after the entry has been appended, the point
    // at which list and opposite end disagree.
    a->failNextInverseAdd = true;
    EXPECT_EQ(raisedBy([&] { o->refs->add(a); }).key, "TestFailure");
    EXPECT_EQ(log.commits, 0);
    EXPECT_EQ(log.rollbacks, 1);
    // The entry went in before the upkeep; the abandoned bracket takes it out.
    EXPECT_EQ(entries(*o->refs), are(b));
    EXPECT_EQ(refs(a), ra);

    Node c = node(), d = node();
    const std::int32_t rd = refs(d);
    d->failNextInverseAdd = true;
    // Linking the incoming element fails before the old one is released, so the slot must still
    // hold `b` and the reference taken on `d` must be given back. This is the second abandoned
    // bracket, hence two rollbacks.
    EXPECT_EQ(raisedBy([&] { o->refs->positionAt(0).set(d); }).key, "TestFailure");
    EXPECT_EQ(o->refs->m_values[0].getImpl(), b.getImpl()) << "the position keeps its element";
    EXPECT_EQ(refs(d), rd);
    EXPECT_EQ(log.rollbacks, 2);
    // The list must remain usable after the failures: an ordinary replacement at the same position
    // succeeds.
    o->refs->positionAt(0).set(c);
    EXPECT_EQ(entries(*o->refs), are(c));
}

#ifndef NDEBUG
// Compiled for debug builds only, because NDEBUG removes the assertions that these death tests
// wait for.
TEST_F(Sequences, PositionsOutsideTheSequenceAreTheCallersFaultAndAssertedInDebugBuilds) {
    Owner o = owner();
    Seq& s = *o->list;
    s.add(node());
    // With one entry, position 1 is the end and may be formed; 2 is the first position out of
    // range. Erasing needs an actual entry, so the end is refused there, as is generic removal at
    // index 1.
    EXPECT_DEATH(s.positionAt(2), "beyond the end");
    EXPECT_DEATH(s.erase(s.end()), "holds no entry");
    EXPECT_DEATH(static_cast<Seq::GenericSequence*>(s.getGenericInterface())->genericRemoveAt(1),
                 "beyond the end");
}
#endif
