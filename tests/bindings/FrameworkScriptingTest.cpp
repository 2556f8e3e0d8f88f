// The framework's scripting helpers as the scripting classes use them: the
// strict UUID of a host text, builders from initial values of every property
// kind a script can give, and the release of what framework bindings hold.
#include "ScriptFixture.hpp"

#include "commands/ChangeConnectionSpec.hpp"
#include "commands/CreateEvent.hpp"
#include "commands/ReorderNodes.hpp"

#include <boost/uuid/uuid_io.hpp>

namespace bindings_test {
namespace {

namespace vc = qorv::vd::command;
using rz::zero::ki::detail::createBuilderFromStruct;
using rz::zero::ki::detail::extractUuid;

// Each row gives a host value and the UUID expected from it. Accepted is the hyphenated form of 36
// characters in either case; other texts, and values that are not text, give no UUID and raise no
// error.
TEST_F(ScriptTest, ExtractUuidReadsOnlyAUuidsText) {
    struct Row {
        const char* what;
        Value value;
        const char* uuid;  // null: none
    };
    // Upper case input is expected back in lower case because to_string() writes lower case
    // digits. The row with the trailing NUL passes the length 37 explicitly, since a string built
    // from the bare literal would stop before the NUL and become valid.
    const Row rows[] = {
        {"lower case", Value::text(u"0123abcd-4567-89ef-0123-456789abcdef"),
         "0123abcd-4567-89ef-0123-456789abcdef"},
        {"upper case", Value::text(u"0123ABCD-4567-89EF-0123-456789ABCDEF"),
         "0123abcd-4567-89ef-0123-456789abcdef"},
        {"empty", Value::text(u""), nullptr},
        {"no hyphens", Value::text(u"0123abcd456789ef0123456789abcdef"), nullptr},
        {"trailing space", Value::text(u"0123abcd-4567-89ef-0123-456789abcdef "), nullptr},
        {"trailing NUL", Value::text(std::u16string(u"0123abcd-4567-89ef-0123-456789abcdef\0", 37)), nullptr},
        {"a number", Value::number(1), nullptr},
        {"a structure", Value::structure({}), nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto uuid = extractUuid(r.value.get());
        // An ASSERT, since a UUID found where none is expected would otherwise be compared with a
        // null text below.
        ASSERT_EQ(uuid.has_value(), r.uuid != nullptr);
        if (uuid) {
            EXPECT_EQ(boost::uuids::to_string(*uuid), r.uuid);
        }
    }
    // A null array is accepted as input and also gives no UUID.
    EXPECT_FALSE(extractUuid(nullptr));
}

TEST_F(ScriptTest, InitialValuesOfEveryKindAScriptGives) {
    // The structure is taken by value, so its array stays alive while the builder reads it. The
    // element gets the nil UUID, as its identity plays no part in these checks.
    const auto build = [&](const rz::zero::meta::Class& cls, Value init) {
        return createBuilderFromStruct(init.get(), 0, m_model, cls)->create(boost::uuids::uuid{});
    };
    // An enumeration may be given as the text of a literal's name.
    const vc::ChangeConnectionSpec byLiteral(
        build(vc::ChangeConnectionSpec::metaClass(), Value::structure({{"spec", Value::text(u"Curved")}})));
    EXPECT_EQ(byLiteral->getSpec(), qorv::vd::core::ConnectionSpec::Curved);

    // An enumeration may also be given as an object of its class. The int32 matrix holds 2, the
    // value of Orthogonal, and is wrapped under the enumeration's class name.
    Value three(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
    three.get()->words()[0] = 2;
    Value orthogonal(
        omCreateBuiltinBasedArrayFromUnderlyingArray(interned("qorv.vd.core.ConnectionSpec"), three.get()));
    const vc::ChangeConnectionSpec byObject(
        build(vc::ChangeConnectionSpec::metaClass(), Value::structure({{"spec", orthogonal}})));
    EXPECT_EQ(byObject->getSpec(), qorv::vd::core::ConnectionSpec::Orthogonal);

    // Empty means no scope at all. It must not turn into Local, which is the enumeration's value
    // 0.
    const vc::CreateEvent unset(
        build(vc::CreateEvent::metaClass(), Value::structure({{"scope", Value::empty()}})));
    EXPECT_FALSE(unset->getScope().has_value());
    const vc::CreateEvent global(
        build(vc::CreateEvent::metaClass(), Value::structure({{"scope", Value::text(u"Global")}})));
    EXPECT_TRUE(global->getScope() == qorv::vd::core::EventScope::Global);

    // A logical property takes a logical or a number; the number 0 reads as false.
    const vc::ReorderNodes reorder(
        build(vc::ReorderNodes::metaClass(),
              Value::structure({{"before", Value::logical(true)}, {"into", Value::number(0)}})));
    EXPECT_TRUE(reorder->getBefore());
    EXPECT_FALSE(reorder->getInto());

    // Three wrong values: an unknown literal name, an object of another enumeration although its
    // number 2 would fit, and a number for a collection. The error comes from
    // createBuilderFromStruct() itself, since create() is not called here.
    for (Value bad : {Value::structure({{"spec", Value::text(u"NoSuchLiteral")}}),
                      Value::structure({{"spec", Value(omCreateBuiltinBasedArrayFromUnderlyingArray(
                                                     interned("qorv.vd.core.EventScope"), three.get()))}}),
                      Value::structure({{"edges", Value::number(1)}})}) {
        EXPECT_EQ(vdtest::raisedKey([&] {
                      createBuilderFromStruct(bad.get(), 0, m_model, vc::ChangeConnectionSpec::metaClass());
                  }),
                  "InvalidValue");
    }
}

// Compares reference counts before and after, first for a model bound twice and then for a
// collection bound by hand.
TEST_F(ScriptTest, FrameworkBindingsGiveBackWhatTheyHold) {
    const std::int32_t modelRefs = m_model.getImpl()->refCount();
    {
        // The second announcement finds the existing binding and returns the same host object, so
        // the model's count rises by 1 and not by 2. The inner block ends both values before the
        // count is read again.
        Value first = modelObject();
        Value second = modelObject();
        EXPECT_EQ(first.object(), second.object());
        EXPECT_EQ(m_model.getImpl()->refCount(), modelRefs + 1) << "one reference for the one binding";
    }
    EXPECT_EQ(m_model.getImpl()->refCount(), modelRefs);

    // A collection's host object holds its owning element.
    const vc::ChangeConnectionSpec owner =
        vc::ChangeConnectionSpec::create(m_model, rz::zero::ElementImpl::generateNewUuid());
    // The collection belongs to the owner element, so its address is usable only while the owner
    // lives. The binding therefore needs a reference on the owner.
    const rz::zero::AbstractPrimitiveCollection* edges = &owner->getEdges();
    const std::int32_t ownerRefs = owner.getImpl()->refCount();
    bool isNew = false;
    Value collection(BindingRegistry::announce(edges, interned("rz.zero.PrimitiveSequence"), isNew));
    ASSERT_TRUE(isNew);
    // The reference that the new binding holds on the owner is added by hand here. Releasing the
    // host object gives it back: the count goes from ownerRefs to ownerRefs + 1 and back again.
    // Without this line the release would take a reference that owner itself still needs.
    owner.getImpl()->addRef();
    Driver::release(collection);
    EXPECT_EQ(owner.getImpl()->refCount(), ownerRefs);
    // The release must also remove the registry entry, which is keyed by the collection's address.
    EXPECT_FALSE(BindingRegistry::isBound(edges));
}

}  // namespace
}  // namespace bindings_test
