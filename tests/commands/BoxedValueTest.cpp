// Boxed values of the package's types: type tests and extraction, enumerations
// boxed as 64-bit integers, optional and empty values, reflective struct
// values, and the per-type functions a boxed value carries.
#include "Support.hpp"

#include "commands/detail/PropertyKinds.hpp"

#include "qorv/vd/MetaPackages.hpp"
#include "rz/Hashers.hpp"
#include "rz/ReflectiveDataType.hpp"
#include "schema/errors/Messages.hpp"

namespace cmdtest {
namespace {

using CannotCast = foundation::core::except::Exception<rz0::messages::CannotCastIncompatibleTypes>;

// GoogleTest builds the fixture anew for each test, so every test gets its own model, while mp
// points at the package instance that getInstance hands out and the tests use to name properties.
class BoxedValues : public ::testing::Test {
protected:
    void SetUp() override { mp = MetaPackageQorvCommands::getInstance(); }
    MetaPackageQorvCommands* mp = nullptr;
    Model model = Model::create();
};

// The box carries the enumeration's type, not UInteger64, yet its payload is a 64-bit integer, so
// the type test for an integer lets it through. The rule goes one way only: the next test shows
// the reverse refused.
TEST_F(BoxedValues, AnEnumerationIsAcceptedWhereAnIntegerIs) {
    vc::AutoGroup e = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    e.getImpl()->setPropertyValue(mp->m_AutoGroup_numGroups,
                                  Samples<core::ConnectionSpec>::box(core::ConnectionSpec::Curved),
                                  Tag::PUBLIC_ACCESS);
    // Curved is the enumerator with number 3, and that number arrives in the integer field
    // unchanged.
    EXPECT_EQ(e->getNumGroups(), 3u);
}

TEST_F(BoxedValues, AnIntegerIsRefusedWhereAnEnumerationIs) {
    vc::ChangeConnectionSpec e =
        vc::ChangeConnectionSpec::create(model, rz::zero::ElementImpl::generateNewUuid());
    // raisedBy catches the exception and keeps its parts, so the message key and its arguments can
    // be checked one by one.
    Raised r = raisedBy([&] {
        e.getImpl()->setPropertyValue(mp->m_ChangeConnectionSpec_spec, Samples<std::uint64_t>::box(1),
                                      Tag::PUBLIC_ACCESS);
    });
    EXPECT_EQ(r.key, "CannotCastIncompatibleTypes");
    // The argument names the type of the value offered, not the type the property wanted.
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"UInteger64"});
    // The type test comes before the store, so a refused write leaves the field at the value it
    // had from creation.
    EXPECT_EQ(e->getSpec(), core::ConnectionSpec::Direct);
    // Another enumeration is not this one either.
    EXPECT_THROW(e.getImpl()->setPropertyValue(mp->m_ChangeConnectionSpec_spec,
                                               Samples<core::EventScope>::box(core::EventScope::Global),
                                               Tag::PUBLIC_ACCESS),
                 CannotCast);
}

TEST_F(BoxedValues, AnEnumerationIsBoxedSignExtendedAndWrittenBackFromItsLow32Bits) {
    vc::UpdateEventScope e = vc::UpdateEventScope::create(model, rz::zero::ElementImpl::generateNewUuid());
    // -1 is chosen for its sign bit. Widened with its sign, the 32-bit 0xFFFFFFFF becomes 64 set
    // bits; widened with zeros it would be 0x00000000FFFFFFFF, and the payload check below would
    // fail.
    e->setScope(static_cast<core::EventScope>(-1));
    Value v = e.getImpl()->getPropertyValue(mp->m_UpdateEventScope_scope, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(v.getType(), Type(MetaPackageQorv_vd::getInstance()->m_EventScope));
    // The payload is read raw here, which pins its layout as a 64-bit integer; the next line gets
    // the same number through the type test.
    EXPECT_EQ(*static_cast<const std::uint64_t*>(v.getPayload()), ~std::uint64_t{0});
    EXPECT_EQ(v.getValue<std::uint64_t>(), ~std::uint64_t{0});
    // Moves the field off -1 first, so that the write of v below has something to change and a
    // write that did nothing would be noticed.
    e->setScope(core::EventScope::Local);
    e.getImpl()->setPropertyValue(mp->m_UpdateEventScope_scope, v, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(static_cast<std::int32_t>(e->getScope()), -1);
    // Only the low 32 bits count.
    e.getImpl()->setPropertyValue(mp->m_UpdateEventScope_scope,
                                  boxed(u"qorv.vd.core.EventScope", (std::uint64_t{5} << 32) | 2u),
                                  Tag::PUBLIC_ACCESS);
    // The payload is 5 in the high word and 2 in the low word. The high word is dropped, and 2 is
    // Global.
    EXPECT_EQ(e->getScope(), core::EventScope::Global);
}

TEST_F(BoxedValues, AnEmptyOptionalReadsAsTheEmptyValueAndWritesBackAsEmpty) {
    WatchedModel w;
    vc::AutoGroup e = vc::AutoGroup::create(w.model, rz::zero::ElementImpl::generateNewUuid());
    Value v = e.getImpl()->getPropertyValue(mp->m_AutoGroup_parent, Tag::PUBLIC_ACCESS);
    // An empty value still knows its type: only the count is 0 and the payload missing. That is
    // what lets it pass the type test when it is written back.
    EXPECT_EQ(v.getType(), Type(rz::zero::meta::internal::getPrimitiveTypeFromMetaRegistry(u"UUID")));
    EXPECT_EQ(v.getCount(), 0u);
    EXPECT_FALSE(v.hasPayload());
    EXPECT_FALSE(e.getImpl()->hasPropertyValue(mp->m_AutoGroup_parent, Tag::PUBLIC_ACCESS));
    // Drops what creating the element may have logged, so that the check below sees the write back
    // alone.
    w.log.clear();
    e.getImpl()->setPropertyValue(mp->m_AutoGroup_parent, v, Tag::PUBLIC_ACCESS);
    // Writing empty over empty changes nothing, so no modification is reported.
    EXPECT_TRUE(w.log.modifications.empty());
    EXPECT_FALSE(e->getParent());
}

TEST_F(BoxedValues, AnEmptyOptionalOfAPropertyThatRequiresAValueIsAnInvalidValue) {
    // No optional property of the package requires a value; the rule of the
    // kind is shown with a property whose lower bound is 1.
    const Property& single = mp->m_BindEvent_event;
    // Guards the premise of the test. With a lower bound of 0, as for the parent of AutoGroup,
    // boxing an empty optional gives the empty value instead of raising.
    ASSERT_EQ(single.getImpl()->lowerBound(), 1u);
    // The kind's box function is called directly, with the property serving only to supply the
    // lower bound; no element is involved.
    const Raised r =
        raisedBy([&] { vc::detail::OptionalUuidKind::box(boost::none, single, Tag::PUBLIC_ACCESS); });
    EXPECT_EQ(r.catalog, "rz0:messages");
    EXPECT_EQ(r.key, "InvalidValue");
    EXPECT_TRUE(r.arguments.empty());
    EXPECT_THROW(vc::detail::OptionalEnumKind<core::EventScope>::box(boost::none, single, Tag::PUBLIC_ACCESS),
                 foundation::core::except::Exception<rz0::messages::InvalidValue>);
    // With a value, the lower bound does not matter.
    EXPECT_EQ(vc::detail::OptionalUuidKind::box(Samples<boost::uuids::uuid>::a(), single, Tag::PUBLIC_ACCESS)
                  .getCount(),
              1u);
}

// A type test looks at both the type and the count. The three values below share the type UUID and
// have the counts 1, 0 and 2, so the results that differ among them come from the count.
TEST_F(BoxedValues, TypeTestsByCountAndType) {
    const Value uuid = Samples<boost::uuids::uuid>::box(uuidOf("11111111-2222-4333-8444-555555555555"));
    const Value empty = Value::emptyOf(typeNamed(u"UUID"));
    // Built from its meta alone, without payload or functions: the test must refuse it by the
    // count of 2 before anything is read.
    const Value two(ValueMeta(typeNamed(u"UUID"), 2), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NO_THROW(uuid.checkCompatible<boost::uuids::uuid>());
    EXPECT_NO_THROW(uuid.checkCompatible<boost::optional<boost::uuids::uuid>>());
    // A plain type wants a count of exactly 1, while an optional takes 0 or 1. So the empty value
    // fails here and passes on the next line, and a count of 2 fails even for the optional.
    EXPECT_THROW(empty.checkCompatible<boost::uuids::uuid>(), CannotCast);
    EXPECT_NO_THROW(empty.checkCompatible<boost::optional<boost::uuids::uuid>>());
    EXPECT_THROW(two.checkCompatible<boost::optional<boost::uuids::uuid>>(), CannotCast);
    EXPECT_THROW(uuid.checkCompatible<std::u16string>(), CannotCast);
    EXPECT_EQ(empty.getValue<boost::optional<boost::uuids::uuid>>(), boost::none);
    // The same value read both ways: the optional is engaged and holds the uuid that the plain
    // read gives.
    EXPECT_EQ(uuid.getValue<boost::optional<boost::uuids::uuid>>(), uuid.getValue<boost::uuids::uuid>());

    const Value scope = Samples<core::EventScope>::box(core::EventScope::Scoped);
    EXPECT_EQ(scope.getValue<boost::optional<core::EventScope>>(), core::EventScope::Scoped);
    EXPECT_EQ(
        Value::emptyOf(typeNamed(u"qorv.vd.core.EventScope")).getValue<boost::optional<core::EventScope>>(),
        boost::none);
    // Being optional loosens the count, not the type: a uuid is still no enumeration.
    EXPECT_THROW(uuid.getValue<boost::optional<core::EventScope>>(), CannotCast);

    // A value without a payload reads as the type's initial value.
    const Value bare(ValueMeta(typeNamed(u"qorv.vd.modelHierarchy.SubsystemParams"), 1), nullptr, nullptr,
                     nullptr, nullptr, nullptr);
    // The count of 1 gets the value past the type test that would stop an empty one. Only then is
    // the null payload met, and a default struct is given in its place.
    EXPECT_EQ(bare.getValue<mh::SubsystemParams>(), mh::SubsystemParams{});
    const Value bareFlag(ValueMeta(typeNamed(u"Boolean"), 1), nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(bareFlag.getValue<bool>());
}

TEST_F(BoxedValues, AReflectiveStructValueIsConvertedToTheNativeStruct) {
    auto* h = MetaPackageQorv_vd_modelHierarchy::getInstance();
    // Holds members by their property instead of in a native struct, so each is set as a boxed
    // value with its own type.
    rz::zero::ReflectiveDataType r(h->m_SubsystemParams);
    r.setMember(h->m_SubsystemParams_sampleTime, boxed(u"Integer32", std::int32_t{-8}));
    r.setMember(h->m_SubsystemParams_name, boxed(u"String", std::u16string(u"reflected")));
    r.setMember(h->m_SubsystemParams_isVirtual, boxed(u"UInteger8", std::uint8_t{1}));
    Value v = r.box();
    EXPECT_TRUE(v.isReflective());
    // Extraction builds the native struct member by member. The three members set above arrive by
    // property, whatever order they were set in, and a member not set keeps its initial value,
    // such as the leading 0.
    EXPECT_EQ(v.getValue<mh::SubsystemParams>(), (mh::SubsystemParams{0, 1, -8, u"reflected", u""}));

    vc::CreatePrototype e = vc::CreatePrototype::create(model, rz::zero::ElementImpl::generateNewUuid());
    // The property write goes through the same conversion, so the element's getter then returns an
    // ordinary native struct.
    e.getImpl()->setPropertyValue(mp->m_CreatePrototype_params, v, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(e->getParams().name, u"reflected");

    // A member of the wrong type is refused by the conversion.
    r.setMember(h->m_SubsystemParams_name, boxed(u"Boolean", true));
    // Setting the wrongly typed member and boxing do not raise by themselves in this test's
    // reading; the error belongs to getValue, which has to extract each member as its native type.
    EXPECT_THROW(r.box().getValue<mh::SubsystemParams>(), foundation::core::except::IMsgIDException);
    // A reflective value of another struct type fails the type test first.
    rz::zero::ReflectiveDataType other(h->m_ModelBlockParams);
    // No member of this value was set. The next line reads it as its own type without error, which
    // shows that the refusal here is due to the struct type and not to the missing members.
    EXPECT_THROW(other.box().getValue<mh::SubsystemParams>(), CannotCast);
    EXPECT_EQ(other.box().getValue<mh::ModelBlockParams>(), mh::ModelBlockParams{});
}

// The per-type functions, each checked through the Value that carries them.
template <class T>
void checkFunctions(const Value& a, const Value& sameAsA, const Value& b, std::uint64_t expectedHashOfA) {
    // Puts the type's name into each failure message, since one template serves all the types.
    SCOPED_TRACE(narrow(a.getType().getImpl()->getQualifiedName()));
    // The function addresses are compared, so T must be the type of the payload. It can differ
    // from the type of the value: an enumeration is checked with std::uint64_t.
    EXPECT_EQ(a.comparator(), &Value::genericComparator<T>);
    EXPECT_EQ(a.hasher(), &Value::genericHasher<T>);
    EXPECT_EQ(a.cloner(), &Value::genericCloner<T>);
    EXPECT_EQ(a.deleter(), &Value::genericDeleter<T>);
    EXPECT_TRUE(a.equals(sameAsA));
    EXPECT_FALSE(a.equals(b));
    EXPECT_EQ(a.hash(), sameAsA.hash());
    // Equal hashes for equal values would also hold for a constant hash. The expected number,
    // worked out by the caller apart from the Value, pins the function itself.
    EXPECT_EQ(a.hash(), expectedHashOfA);
    Value copy = a;  // the cloner makes a new payload
    // Each Value owns its payload and releases it with its deleter, so the copy must have a
    // payload of its own, equal in content but at another address.
    EXPECT_NE(copy.getPayload(), a.getPayload());
    EXPECT_TRUE(copy.equals(a));
    // Null payloads are equal only to each other; a cloned null stays null.
    EXPECT_TRUE(a.comparator()(nullptr, nullptr));
    // With one side null the answer must come without reading through the pointer.
    EXPECT_FALSE(a.comparator()(a.getPayload(), nullptr));
    EXPECT_EQ(a.cloner()(nullptr), nullptr);
    // There is no result to check: the call must simply return, as deleting a null pointer does.
    a.deleter()(nullptr);
}

TEST_F(BoxedValues, PerTypeFunctions) {
    const auto u1 = uuidOf("11111111-2222-4333-8444-555555555555"),
               u2 = uuidOf("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    // An integer hashes to itself, so 41 is expected for 41.
    checkFunctions<std::uint64_t>(Samples<std::uint64_t>::box(41), Samples<std::uint64_t>::box(41),
                                  Samples<std::uint64_t>::box(42), 41);
    // The uuid's expected hash comes from the framework's own hasher, called directly on the
    // native uuid.
    checkFunctions<boost::uuids::uuid>(
        Samples<boost::uuids::uuid>::box(u1), Samples<boost::uuids::uuid>::box(u1),
        Samples<boost::uuids::uuid>::box(u2),
        rz::zero::services::hashers::RZ0Hasher<boost::uuids::uuid, void>{}(u1));
    // The two strings differ only in the case of one letter, so comparison must be exact.
    checkFunctions<std::u16string>(Samples<std::u16string>::box(u"ab"), Samples<std::u16string>::box(u"ab"),
                                   Samples<std::u16string>::box(u"aB"), std::hash<std::u16string>{}(u"ab"));
    checkFunctions<bool>(Samples<bool>::box(true), Samples<bool>::box(true), Samples<bool>::box(false), 1);
    EXPECT_EQ(Samples<bool>::box(false).hash(), 0u);
    // An enumeration carries the integer's functions.
    checkFunctions<std::uint64_t>(Samples<core::EventScope>::box(core::EventScope::Global),
                                  Samples<core::EventScope>::box(core::EventScope::Global),
                                  Samples<core::EventScope>::box(core::EventScope::Scoped), 2);
    // For the structs, the expected hash is hashValue of the native struct: boxing must not alter
    // it. The samples a and b must differ, or the check for inequality fails.
    const mh::SubsystemParams s = Samples<mh::SubsystemParams>::a();
    checkFunctions<mh::SubsystemParams>(
        Samples<mh::SubsystemParams>::box(s), Samples<mh::SubsystemParams>::box(s),
        Samples<mh::SubsystemParams>::box(Samples<mh::SubsystemParams>::b()), mh::hashValue(s));
    const mh::ModelBlockParams m = Samples<mh::ModelBlockParams>::a();
    checkFunctions<mh::ModelBlockParams>(
        Samples<mh::ModelBlockParams>::box(m), Samples<mh::ModelBlockParams>::box(m),
        Samples<mh::ModelBlockParams>::box(Samples<mh::ModelBlockParams>::b()), mh::hashValue(m));
    const mh::AnonymousBlockParams n = Samples<mh::AnonymousBlockParams>::a();
    checkFunctions<mh::AnonymousBlockParams>(
        Samples<mh::AnonymousBlockParams>::box(n), Samples<mh::AnonymousBlockParams>::box(n),
        Samples<mh::AnonymousBlockParams>::box(Samples<mh::AnonymousBlockParams>::b()), mh::hashValue(n));
    // An empty payload equals only another empty payload.
    EXPECT_TRUE(Value::emptyOf(typeNamed(u"String")).equals(Value::emptyOf(typeNamed(u"String"))));
    // An absent value is not a string without characters: the first has a count of 0, the second a
    // count of 1 and a payload.
    EXPECT_FALSE(Value::emptyOf(typeNamed(u"String")).equals(Samples<std::u16string>::box(u"")));
}

// The earlier checks take their values from the test samples. Here the values come from property
// reads, which must attach the same functions.
TEST_F(BoxedValues, ReadsOfTheElementsFieldsCarryTheirTypesFunctions) {
    vc::ReorderNodes e = vc::ReorderNodes::create(model, rz::zero::ElementImpl::generateNewUuid());
    e->setBefore(true);
    Value before = e.getImpl()->getPropertyValue(mp->m_ReorderNodes_before, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(before.hasher(), &Value::genericHasher<bool>);
    EXPECT_EQ(before.hash(), 1u);
    vc::ChangeConnectionSpec c =
        vc::ChangeConnectionSpec::create(model, rz::zero::ElementImpl::generateNewUuid());
    Value spec = c.getImpl()->getPropertyValue(mp->m_ChangeConnectionSpec_spec, Tag::PUBLIC_ACCESS);
    // The value keeps the enumeration as its type while its functions are the integer's, so the
    // two are checked apart.
    EXPECT_EQ(spec.hasher(), &Value::genericHasher<std::uint64_t>);
    EXPECT_EQ(spec.getType(), Type(MetaPackageQorv_vd::getInstance()->m_ConnectionSpec));
}

// Each standard type has one static handle, filled when a boxing or a type test needs it. The test
// empties the handles by hand and counts references on the types, to show that each is filled
// again once and then kept.
TEST_F(BoxedValues, BoxingAndTypeTestsFillAgainEachFrameworkHandleThatAHostEmptied) {
    vc::AutoGroup group = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    vc::DeletePrototype prototype =
        vc::DeletePrototype::create(model, rz::zero::ElementImpl::generateNewUuid());
    vc::RenameGroup rename = vc::RenameGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    vc::ReorderNodes reorder = vc::ReorderNodes::create(model, rz::zero::ElementImpl::generateNewUuid());
    // Old values are boxed with the type test of their kind.
    rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
    // Each write inside the open transaction leaves an old value in the element's current storage.
    // The transaction must stay open while the loop runs, since oldValue reads from that storage.
    group->setNumGroups(9);
    prototype->setNode(rz::zero::ElementImpl::generateNewUuid());
    rename->setName(u"renamed");
    reorder->setBefore(true);
    // Boxes the old value afresh on every call, which is what makes the type test run again after
    // a handle was emptied.
    auto oldValue = [&](const auto& element, const Property& p) {
        return model.getImpl()->currentStorage(*element.getImpl())->getOldValue(p, Tag::PUBLIC_ACCESS);
    };
    struct Kind {
        const char* label;
        // A reference to the static handle itself, so assigning through it empties the handle the
        // framework uses. It stays assignable through a const Kind, because const does not reach
        // the object referred to.
        rz::zero::meta::PrimitiveType& handle;
        const char16_t* name;
        Value sample;
        std::function<void(const Value&)> test;
        std::function<Value()> box;   // a boxing of a property's old value of the kind
        std::function<Value()> read;  // a reflective read of a property of the kind
    };
    // The samples are boxed here, before the loop empties a handle, so a later type test on a
    // sample shows the test filling the handle, not the boxing.
    const Kind kinds[] = {
        {"UInteger64", rz::zero::meta::StandardTypes::uinteger64Meta, u"UInteger64",
         Samples<std::uint64_t>::box(1), [](const Value& v) { v.checkCompatible<std::uint64_t>(); },
         [&] { return oldValue(group, mp->m_AutoGroup_numGroups); },
         [&] { return group->getPropertyValue(mp->m_AutoGroup_numGroups, Tag::PUBLIC_ACCESS); }},
        {"UUID", rz::zero::meta::StandardTypes::uuidMeta, u"UUID", Samples<boost::uuids::uuid>::box({}),
         [](const Value& v) { v.checkCompatible<boost::uuids::uuid>(); },
         [&] { return oldValue(prototype, mp->m_DeletePrototype_node); },
         [&] { return prototype->getPropertyValue(mp->m_DeletePrototype_node, Tag::PUBLIC_ACCESS); }},
        {"String", rz::zero::meta::StandardTypes::stringMeta, u"String", Samples<std::u16string>::box(u"s"),
         [](const Value& v) { v.checkCompatible<std::u16string>(); },
         [&] { return oldValue(rename, mp->m_RenameGroup_name); },
         [&] { return rename->getPropertyValue(mp->m_RenameGroup_name, Tag::PUBLIC_ACCESS); }},
        {"Boolean", rz::zero::meta::StandardTypes::booleanMeta, u"Boolean", Samples<bool>::box(true),
         [](const Value& v) { v.checkCompatible<bool>(); },
         [&] { return oldValue(reorder, mp->m_ReorderNodes_before); },
         [&] { return reorder->getPropertyValue(mp->m_ReorderNodes_before, Tag::PUBLIC_ACCESS); }},
    };
    // A value of a primitive type that none of the four handles caches.
    const Value foreign = boxed(u"Integer32", std::int32_t{1});
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.label);
        // Keeps a reference of its own to the type, so the type can be counted and compared while
        // the handle is empty.
        const Type type = typeNamed(k.name);
        auto references = [&] { return type.getImpl()->refCount(); };
        // Filled means two things: the handle names the very same type implementation, and the
        // type has exactly one reference more than with the handle empty.
        auto expectFilled = [&](std::int32_t base) {
            EXPECT_EQ(k.handle.getImpl(), type.getImpl());
            EXPECT_EQ(references(), base + 1);
        };
        k.handle = rz::zero::meta::PrimitiveType();
        // Taken after the handle was emptied, so it counts every holder but the handle. If it is
        // 10, each fill must give 11 and each emptying 10 again.
        const std::int32_t base = references();
        // Boxing an old value type-tests it: the handle is filled again.
        EXPECT_EQ(k.box().getType(), type);
        // The temporary value boxed above is gone by the end of its statement, so a reference it
        // held is not counted here.
        expectFilled(base);
        // So does a reflective read of the element's own field.
        k.handle = rz::zero::meta::PrimitiveType();
        // Emptying gives back exactly the one reference, so the next fill is measured from the
        // same start.
        EXPECT_EQ(references(), base);
        EXPECT_EQ(k.read().getType(), type);
        expectFilled(base);
        // So does a type test, and one that fails too; each fill gives the
        // emptied handle's type one reference, and the host's emptying it back.
        k.handle = rz::zero::meta::PrimitiveType();
        EXPECT_EQ(references(), base);
        // The sample's own hold on the type was already there when base was taken, so only the
        // handle can add to the count.
        EXPECT_NO_THROW(k.test(k.sample));
        expectFilled(base);
        k.handle = rz::zero::meta::PrimitiveType();
        // The handle has to be filled before it can be compared with the foreign type, so even a
        // test that ends in an exception leaves it filled.
        const Raised refused = raisedBy([&] { k.test(foreign); });
        EXPECT_EQ(refused.key, "CannotCastIncompatibleTypes");
        EXPECT_EQ(refused.arguments, std::vector<std::u16string>{u"Integer32"});
        expectFilled(base);
        // Kept from then on: later boxings and tests take no reference of their own.
        for (int i = 0; i < 3; ++i) {
            // Three rounds make six boxings and nine type tests. If any of them left a reference
            // behind, the count after the loop would be above base + 1.
            EXPECT_NO_THROW(k.test(k.box()));
            EXPECT_NO_THROW(k.test(k.read()));
            EXPECT_NO_THROW(k.test(k.sample));
        }
        expectFilled(base);
    }
    // An enumeration read as an integer passes, after the integer's handle was
    // looked at, and so filled again, as for a value of any other type.
    const Type integer = typeNamed(u"UInteger64");
    rz::zero::meta::StandardTypes::uinteger64Meta = rz::zero::meta::PrimitiveType();
    EXPECT_NO_THROW(
        Samples<core::ConnectionSpec>::box(core::ConnectionSpec::Curved).checkCompatible<std::uint64_t>());
    // The enumeration would be accepted in any case; the filled handle shows that the comparison
    // with the integer type came first.
    EXPECT_EQ(rz::zero::meta::StandardTypes::uinteger64Meta.getImpl(), integer.getImpl());
}

}  // namespace
}  // namespace cmdtest
