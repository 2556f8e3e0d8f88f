// Every own property of the package, by the rules of its kind: value at
// construction, the typed setter protocol, reflective read and write, index
// lookup, and the builder's handling of it. One table over all 43 properties,
// built from the package table.
#include "Support.hpp"

#include "schema/errors/Messages.hpp"

namespace cmdtest {
namespace {

using CannotModifyProxy = foundation::core::except::Exception<rz0::messages::CannotModifyProxy>;
using CannotCast = foundation::core::except::Exception<rz0::messages::CannotCastIncompatibleTypes>;

// The tests below number a case's sample values 0, 1 and 2. Sample 0 is the value at construction
// (empty for an optional), and 1 differs from both others. Sample 2 differs from 0 as well, except
// for a boolean, where both are false. Expectations that count changes have to allow for that.
class SingleProperty : public ::testing::TestWithParam<SingleCase> {};

INSTANTIATE_TEST_SUITE_P(Package, SingleProperty, ::testing::ValuesIn(singleCases()), caseName<SingleCase>);

// With 12 sequences in a total of 43, the remaining 31 are single-valued. A property added to the
// package table fails here until these totals are raised with it.
TEST(PropertyTable, CoversEveryOwnPropertyOfThePackage) {
    EXPECT_EQ(singleCases().size() + sequenceCases().size(), 43u);
    EXPECT_EQ(sequenceCases().size(), 12u);
}

TEST_P(SingleProperty, ConstructionValue) {
    const SingleCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    EXPECT_TRUE(c.holds(e, 0));
    const Property p = c.property();
    ASSERT_TRUE(p);
    const bool optional = isOptionalKind(c.kind);
    // A non-optional property counts as having a value from construction on, even if nobody set
    // it. An optional counts only once it is engaged.
    EXPECT_EQ(e.getImpl()->hasPropertyValue(p, Tag::PUBLIC_ACCESS), !optional);
    Value v = e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS);
    // The type is present on an empty value too, so a caller can tell which property type it
    // stands for even when the count is 0.
    EXPECT_EQ(v.getType(), p.getImpl()->getType());
    if (optional) {
        // The empty value of the property's type.
        EXPECT_EQ(v.getCount(), 0u);
        EXPECT_FALSE(v.hasPayload());
        EXPECT_EQ(v.deleter(), nullptr);
        EXPECT_EQ(v.hasher(), nullptr);
        EXPECT_TRUE(v.getMeta().isPlain());
    } else {
        EXPECT_EQ(v.getCount(), 1u);
        EXPECT_TRUE(c.boxHolds(v, 0));
    }
    EXPECT_FALSE(v.isReflective());
}

TEST_P(SingleProperty, AReflectiveReadHoldsOneReferenceOnItsTypeUntilItGoes) {
    const SingleCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    c.set(e, 1);
    const Property p = c.property();
    const auto* type = p.getImpl()->getType().getImpl();
    // The first type test fills the process-wide caches of type handles.
    EXPECT_TRUE(c.boxHolds(e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS), 1));
    // The baseline has to follow the warm-up read above. A cache filled later would keep a
    // reference of its own, and the count would not come back to this number.
    const auto before = type->refCount();
    {
        // The value takes one reference on the type and its copy takes another, so the count goes
        // before, +1, +2, and returns to before when both leave this scope.
        Value v = e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS);
        EXPECT_EQ(type->refCount(), before + 1);
        Value copy(v);
        EXPECT_EQ(type->refCount(), before + 2);
        EXPECT_TRUE(c.boxHolds(copy, 1));
    }
    EXPECT_EQ(type->refCount(), before);
}

TEST_P(SingleProperty, TypedSetterAnnouncesItsIndexOnceAndSkipsAnUnchangedValue) {
    const SingleCase& c = GetParam();
    WatchedModel w;
    ModelElement e = c.create(w.model);
    // Creating the element may leave entries in the log, so it is cleared to count only what the
    // setter does.
    w.log.clear();
    c.set(e, 0);  // the value it has: no transaction, nothing announced
    EXPECT_TRUE(w.log.modifications.empty());
    EXPECT_EQ(w.log.commits, 0);

    // An effective set outside a transaction opens and commits one of its own, which is why
    // modifications and commits rise together.
    c.set(e, 1);
    EXPECT_TRUE(c.holds(e, 1));
    ASSERT_EQ(w.log.modifications.size(), 1u);
    EXPECT_EQ(w.log.modifications[0].element, e.getImpl());
    EXPECT_EQ(w.log.modifications[0].index, c.index);
    EXPECT_EQ(w.log.commits, 1);

    c.set(e, 1);
    EXPECT_EQ(w.log.modifications.size(), 1u);
    EXPECT_EQ(w.log.commits, 1);

    c.set(e, 2);
    EXPECT_TRUE(c.holds(e, 2));
    EXPECT_EQ(w.log.indices(), (std::vector<std::uint64_t>{c.index, c.index}));
    EXPECT_EQ(w.log.commits, 2);
    EXPECT_FALSE(w.model.getImpl()->inTransaction());

    // Back to the value at construction (an optional becomes empty): a change
    // too, unless the second sample is that value (a boolean's false).
    const int changes = c.holds(e, 0) ? 2 : 3;
    // The expected total is worked out before this call, since afterwards sample 0 would be held
    // for each kind. A boolean goes false, true, false and this set changes nothing, leaving 2
    // changes. Other kinds go 0, 1, 2, 0 and reach 3.
    c.set(e, 0);
    EXPECT_TRUE(c.holds(e, 0));
    EXPECT_EQ(w.log.modifications.size(), static_cast<std::size_t>(changes));
    EXPECT_EQ(w.log.commits, changes);
}

TEST_P(SingleProperty, ProxyRefusesTheSetterBeforeComparing) {
    const SingleCase& c = GetParam();
    WatchedModel w;
    ModelElement proxy = c.createProxy(w.model);
    ASSERT_TRUE(proxy.getImpl()->isProxy());
    EXPECT_THROW(c.set(proxy, 0), CannotModifyProxy);  // also for the value it has
    EXPECT_THROW(c.set(proxy, 1), CannotModifyProxy);
    // The reflective path ends in the same refusal as the typed setter, so a proxy cannot be
    // changed by going round it.
    EXPECT_THROW(proxy.getImpl()->setPropertyValue(c.property(), c.box(1), Tag::PUBLIC_ACCESS),
                 CannotModifyProxy);
    EXPECT_TRUE(c.holds(proxy, 0));
    EXPECT_TRUE(w.log.modifications.empty());
    // Reads work on a proxy as on any element.
    EXPECT_NO_THROW(proxy.getImpl()->getPropertyValue(c.property(), Tag::PUBLIC_ACCESS));
}

TEST_P(SingleProperty, ReflectiveWriteGoesThroughTheSetterAndReadsBack) {
    const SingleCase& c = GetParam();
    WatchedModel w;
    ModelElement e = c.create(w.model);
    const Property p = c.property();
    w.log.clear();
    // The boxed value is compared with the current one just as in a typed set, so writing an equal
    // value announces nothing.
    e.getImpl()->setPropertyValue(p, c.box(0), Tag::PUBLIC_ACCESS);  // unchanged
    EXPECT_TRUE(w.log.modifications.empty());

    e.getImpl()->setPropertyValue(p, c.box(1), Tag::PUBLIC_ACCESS);
    EXPECT_TRUE(c.holds(e, 1));
    EXPECT_EQ(w.log.indices(), std::vector<std::uint64_t>{c.index});
    EXPECT_EQ(w.log.commits, 1);
    EXPECT_TRUE(e.getImpl()->hasPropertyValue(p, Tag::PUBLIC_ACCESS));

    Value v = e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(v.getType(), p.getImpl()->getType());
    EXPECT_EQ(v.getCount(), 1u);
    EXPECT_TRUE(c.boxHolds(v, 1));
    // A filled value owns a copy of its payload and so carries the functions to delete, clone,
    // compare and hash it. A sequence's value, tested further down, has none of them.
    EXPECT_NE(v.deleter(), nullptr);
    EXPECT_NE(v.cloner(), nullptr);
    EXPECT_NE(v.comparator(), nullptr);
    EXPECT_NE(v.hasher(), nullptr);
    // Equality goes by content: the box compared with here is a separate one holding the same
    // sample.
    EXPECT_TRUE(v.equals(c.box(1)));
    EXPECT_FALSE(v.equals(c.box(2)));
    // A read is a copy: writing again leaves an earlier read as it was.
    c.set(e, 2);
    EXPECT_TRUE(c.boxHolds(v, 1));
}

TEST_P(SingleProperty, AValueOfAnotherTypeIsRefusedNamingItsType) {
    const SingleCase& c = GetParam();
    WatchedModel w;
    ModelElement e = c.create(w.model);
    // Starting from sample 1 rather than the initial value lets the test tell a refused write from
    // one that reset the property.
    c.set(e, 1);
    w.log.clear();
    Raised r =
        raisedBy([&] { e.getImpl()->setPropertyValue(c.property(), foreignValue(), Tag::PUBLIC_ACCESS); });
    EXPECT_EQ(r.catalog, "rz0:messages");
    EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
    // The argument names the type of the value that was offered, not the type the property
    // expects.
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"Integer32"});
    EXPECT_THROW(e.getImpl()->setPropertyValue(c.property(), foreignValue(), Tag::PUBLIC_ACCESS), CannotCast);
    EXPECT_TRUE(c.holds(e, 1));
    EXPECT_TRUE(w.log.modifications.empty());
    EXPECT_EQ(w.log.commits, 0);
}

TEST_P(SingleProperty, AReadOfAPropertyRetypedAwayFromItsFieldIsRefusedNamingTheType) {
    const SingleCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    c.set(e, 1);
    const Property p = c.property();
    const RetypedProperty retyped(p, u"Integer32");
    const Raised r = raisedBy([&] { e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS); });
    EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"Integer32"});
}

TEST_P(SingleProperty, AnEmptyValueClearsAnOptionalAndIsRefusedOtherwise) {
    const SingleCase& c = GetParam();
    WatchedModel w;
    ModelElement e = c.create(w.model);
    const Property p = c.property();
    c.set(e, 1);
    w.log.clear();
    // This value has the property's own type and only lacks content, so it tests the handling of
    // emptiness apart from a type mismatch.
    Value empty = Value::emptyOf(p.getImpl()->getType());
    if (isOptionalKind(c.kind)) {
        e.getImpl()->setPropertyValue(p, empty, Tag::PUBLIC_ACCESS);
        EXPECT_TRUE(c.holds(e, 0));
        EXPECT_FALSE(e.getImpl()->hasPropertyValue(p, Tag::PUBLIC_ACCESS));
        EXPECT_EQ(w.log.indices(), std::vector<std::uint64_t>{c.index});
        // Empty again: nothing changes, nothing is announced.
        e.getImpl()->setPropertyValue(p, empty, Tag::PUBLIC_ACCESS);
        EXPECT_EQ(w.log.modifications.size(), 1u);
    } else {
        // The message key is the one used for a wrong type, but here the argument is the
        // property's own type name, because that is the type the empty value carries.
        Raised r = raisedBy([&] { e.getImpl()->setPropertyValue(p, empty, Tag::PUBLIC_ACCESS); });
        EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
        EXPECT_EQ(r.arguments,
                  std::vector<std::u16string>{p.getImpl()->getType().getImpl()->getQualifiedName()});
        EXPECT_TRUE(c.holds(e, 1));
        EXPECT_TRUE(w.log.modifications.empty());
    }
}

TEST_P(SingleProperty, IndexLookupAnswersTheSchemasHandle) {
    const SingleCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    Property p = c.property();
    EXPECT_EQ(p.getImpl()->getIndex(), c.index);
    const auto before = p.getImpl()->refCount();
    Property byIndex = e.getImpl()->getPropertyByIndex(c.index);
    EXPECT_EQ(byIndex, p);
    // The handle p is already part of the baseline, so the one extra reference belongs to byIndex.
    // The lookup leaves no other reference behind.
    EXPECT_EQ(p.getImpl()->refCount(), before + 1);
}

TEST_P(SingleProperty, BuilderRecordsTheValueItIsGivenByProperty) {
    const SingleCase& c = GetParam();
    WatchedModel w;
    auto b = c.builder(w.model);
    const Property p = c.property();
    EXPECT_TRUE(b->wasSet().none());

    // A typed doSet records nothing: get answers the initial value, and the
    // element does not receive it.
    c.builderDoSet(*b, 1);
    EXPECT_TRUE(c.builderGets(*b, 0));
    // The builder stays usable after create: the same one goes on to take values and make a second
    // element below.
    ModelElement plain = b->create(boost::uuids::uuid{});
    EXPECT_TRUE(c.holds(plain, 0));
    EXPECT_TRUE(b->wasSet().none());

    b->setOrAdd(p, c.box(2));
    b->setOrAdd(p, c.box(1));  // the second value wins
    EXPECT_TRUE(b->wasSet().test(c.index));
    // The bits tell which properties were given, not how often, so two calls for one property
    // still leave a count of 1.
    EXPECT_EQ(b->wasSet().count(), 1u);
    EXPECT_TRUE(c.builderGets(*b, 1));
    w.log.clear();
    ModelElement e = b->create(boost::uuids::uuid{});
    EXPECT_TRUE(c.holds(e, 1));
    // The value is in place before the creation is announced: nothing is modified.
    EXPECT_TRUE(w.log.modifications.empty());
    // The log was cleared after the first element was made, so it lists the second one alone.
    EXPECT_EQ(w.log.made, std::vector<const ModelElement::Impl*>{e.getImpl()});

    // A refused value stores nothing and sets no bit.
    auto fresh = c.builder(w.model);
    EXPECT_THROW(fresh->setOrAdd(p, foreignValue()), CannotCast);
    EXPECT_TRUE(fresh->wasSet().none());
    EXPECT_TRUE(c.builderGets(*fresh, 0));
}

// The sequence cases come in two sorts, told apart by kind: "uuid_seq" holds plain uuids, and the
// other holds commands as elements. Tests that add content have to branch on it, because the
// concrete collection types differ.
class SequenceProperty : public ::testing::TestWithParam<SequenceCase> {};

INSTANTIATE_TEST_SUITE_P(Package, SequenceProperty, ::testing::ValuesIn(sequenceCases()),
                         caseName<SequenceCase>);

TEST_P(SequenceProperty, AFreshElementOwnsOneEmptyCollection) {
    const SequenceCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    const Property p = c.property();
    ASSERT_NE(c.get(e), nullptr);
    // Both getters answer the same object, already there on a fresh element. Asking for the
    // mutable one does not replace it.
    EXPECT_EQ(c.get(e), c.getMutable(e));
    EXPECT_TRUE(c.get(e)->empty());
    // Having a value means being non-empty for a sequence. The collection itself exists from the
    // start, so a null check would say nothing.
    EXPECT_FALSE(c.has(e));
    EXPECT_FALSE(e.getImpl()->hasPropertyValue(p, Tag::PUBLIC_ACCESS));
    EXPECT_EQ(c.get(e)->getOwner(), e.getImpl());
    EXPECT_EQ(c.get(e)->getCollectionProperty(), p);
    EXPECT_EQ(e.getImpl()->getPropertyByIndex(c.index), p);
}

TEST_P(SequenceProperty, TheReflectiveValueIsTheLiveCollection) {
    const SequenceCase& c = GetParam();
    WatchedModel w;
    ModelElement e = c.create(w.model);
    const Property p = c.property();
    Value v = e.getImpl()->getPropertyValue(p, Tag::PUBLIC_ACCESS);
    // The payload is the address of the element's own collection, not of a copy. What is added
    // through the value therefore shows up in the element at once, the opposite of a single
    // property's read.
    EXPECT_EQ(v.getPayload(), static_cast<void*>(c.get(e)));
    EXPECT_TRUE(v.getMeta().isCollection());
    EXPECT_EQ(v.getMeta().getProperty(), p);
    // The value does not own the collection and so has no function to delete or clone it. The
    // pointer is of use only while the element keeps its collection.
    EXPECT_EQ(v.deleter(), nullptr);
    EXPECT_EQ(v.cloner(), nullptr);
    EXPECT_EQ(v.comparator(), nullptr);
    EXPECT_EQ(v.hasher(), nullptr);

    w.log.clear();
    // A void pointer may only be turned back into the type it came from, so the payload is cast to
    // the common collection base first and from there down to the concrete sequence.
    auto* collection = static_cast<rz::zero::AbstractOwnedCollection*>(v.getPayload());
    if (c.kind == "uuid_seq") {
        static_cast<vc::detail::UuidSequence*>(collection)->push_back(Samples<boost::uuids::uuid>::a());
        EXPECT_EQ(static_cast<vc::detail::UuidSequence*>(c.get(e))->m_values,
                  std::vector<boost::uuids::uuid>{Samples<boost::uuids::uuid>::a()});
    } else {
        vc::ConfigureModel inner =
            vc::ConfigureModel::create(w.model, rz::zero::ElementImpl::generateNewUuid());
        // Making the inner command can log entries too. Clearing again leaves just the effect of
        // the add to be checked.
        w.log.clear();
        static_cast<vc::detail::CommandSequence*>(collection)->add(Command(inner));
        EXPECT_EQ(static_cast<vc::detail::CommandSequence*>(c.get(e))->size(), 1u);
    }
    EXPECT_TRUE(c.has(e));
    EXPECT_TRUE(e.getImpl()->hasPropertyValue(p, Tag::PUBLIC_ACCESS));
    // Adding to a collection is announced on the property's index like a set, and once only, also
    // when the thing added is itself an element.
    EXPECT_EQ(w.log.indices(), std::vector<std::uint64_t>{c.index});
}

TEST_P(SequenceProperty, AReflectiveWriteIsTheBaseCommandsAndLeavesTheCollection) {
    const SequenceCase& c = GetParam();
    Model model = Model::create();
    ModelElement e = c.create(model);
    auto* before = c.get(e);
    Raised r = raisedBy([&] {
        // The box holds a uuid even when the case is the command sequence. The answer is still
        // NoSuchProperty and not a failed cast, so the property is turned down whatever the
        // value's type.
        e.getImpl()->setPropertyValue(c.property(),
                                      Samples<boost::uuids::uuid>::box(Samples<boost::uuids::uuid>::a()),
                                      Tag::PUBLIC_ACCESS);
    });
    EXPECT_EQ(r.key, "NoSuchProperty");  // the framework's answer for a property the base command lacks
    // The same pointer and an empty collection show that the write neither swapped the collection
    // nor added to it.
    EXPECT_EQ(c.get(e), before);
    EXPECT_TRUE(before->empty());
}

TEST_P(SequenceProperty, BuilderAddsOneUuidPerValueOnceTheBitIsSet) {
    const SequenceCase& c = GetParam();
    if (c.kind != "uuid_seq") GTEST_SKIP() << "the composite's nested builders come with its own behaviour";
    Model model = Model::create();
    const Property p = c.property();
    const auto a = Samples<boost::uuids::uuid>::a(), b = Samples<boost::uuids::uuid>::b();
    auto builder = c.builder(model);
    // Repeated calls append here, while for a single property the last value wins. Giving a, b, a
    // yields three entries in that order, with the duplicate kept.
    builder->setOrAdd(p, Samples<boost::uuids::uuid>::box(a));
    builder->setOrAdd(p, Samples<boost::uuids::uuid>::box(b));
    builder->setOrAdd(p, Samples<boost::uuids::uuid>::box(a));
    EXPECT_TRUE(builder->wasSet().test(c.index));
    ModelElement e = builder->create(boost::uuids::uuid{});
    auto* seq = static_cast<vc::detail::UuidSequence*>(c.get(e));
    EXPECT_EQ(seq->m_values, (std::vector<boost::uuids::uuid>{a, b, a}));
    // The sequence in the new element is owned by that element, so the builder's values end up in
    // the element's own collection.
    EXPECT_EQ(seq->getOwner(), e.getImpl());

    // Values of the wrong type are refused before anything is stored.
    auto other = c.builder(model);
    EXPECT_THROW(other->setOrAdd(p, Samples<std::u16string>::box(u"x")), CannotCast);
    EXPECT_TRUE(other->wasSet().none());
}

}  // namespace
}  // namespace cmdtest
