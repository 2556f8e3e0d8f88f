// Conversion of every value type of the scripting adapters to and from the
// host's values: scalars, strings, enumeration objects, copied value
// structures and collection objects with their owner reference; nothing of the
// host is left behind.
#include "bindings/ValueConversion.hpp"
#include "commands/Commands.hpp"
#include "host/script/HostValues.hpp"
#include "rz/Model.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>
#include <boost/optional/optional_io.hpp>

#include <vector>

namespace qorv::vd::core {
// A failed EXPECT_EQ prints the number behind the enumeration value. Argument-dependent lookup has
// to find this operator, both from gtest and from the printing of a boost::optional, so it stands
// in the enumerations' own namespace.
inline std::ostream& operator<<(std::ostream& os, ConnectionSpec v) { return os << static_cast<int>(v); }
inline std::ostream& operator<<(std::ostream& os, EventScope v) { return os << static_cast<int>(v); }
}  // namespace qorv::vd::core

namespace {

namespace ki = qorv::vd::command::ki;
namespace vc = qorv::vd::command;
namespace core = qorv::vd::core;
namespace mh = qorv::vd::modelHierarchy;
using rz::zero::Model;
using vdtest::raisedKey;
using xobs::HostValue;
using xobs::factory::basic::BindingRegistry;
using xobs::script::Value;

/// Owns what a conversion handed out, as the host would.
template <class T>
struct Handed {
    HostValue value;
    explicit Handed(HostValue v) : value(v) {}
    // Releases once, through the same T that converted the value. A copy would release the same
    // word a second time, which is why copying is deleted.
    ~Handed() { ki::ValueConversion<T>::release(value); }
    Handed(const Handed&) = delete;
    Handed& operator=(const Handed&) = delete;
    // A view for the checks only: the array still belongs to this object and ends with it. It
    // makes sense only for a T whose values cross as arrays, not for scalars.
    hqArray* array() const { return xobs::hostArrayOf(value); }
};

/// Every test ends with the host's arrays, objects and bindings as it found them.
class ValueConversion : public ::testing::Test {
protected:
    // The counts are taken before each test instead of being expected to be zero, so whatever is
    // already alive at that point does not matter.
    void SetUp() override {
        arrays = hqLiveArrays();
        objects = xobs::XOBInterface::liveObjects();
        bindings = BindingRegistry::size();
    }
    // Runs after the locals of the test body are destroyed, so each Handed, Value and Model
    // declared there has given back its share by now.
    void TearDown() override {
        EXPECT_EQ(hqLiveArrays(), arrays);
        EXPECT_EQ(xobs::XOBInterface::liveObjects(), objects);
        EXPECT_EQ(BindingRegistry::size(), bindings);
    }
    long arrays = 0, objects = 0;
    std::size_t bindings = 0;
};

TEST_F(ValueConversion, ScalarsCrossAsThemselves) {
    using U = ki::ValueConversion<unsigned long>;
    using B = ki::ValueConversion<bool>;
    // The largest value has every bit set, so a conversion that narrowed or sign-limited the word
    // on the way would show here.
    for (unsigned long v : {0UL, 1UL, ~0UL}) {
        EXPECT_EQ(U::toHost(v), v);
        EXPECT_EQ(U::fromHost(v), v);
    }
    EXPECT_EQ(B::toHost(true), 1u);
    EXPECT_EQ(B::toHost(false), 0u);
    // Any nonzero word is true, not just 1. 0x100 has a zero low byte and would read as false if
    // the word were cut to a byte before the test; 2 would fail a test of the lowest bit.
    for (HostValue word : {HostValue{1}, HostValue{2}, HostValue{0x100}, ~HostValue{0}})
        EXPECT_TRUE(B::fromHost(word));
    EXPECT_FALSE(B::fromHost(0));
    // Scalars are no arrays: releasing one destroys nothing.
    const long before = hqLiveArrays();
    // 12345 is no address of an array, so release must leave the word alone and not follow it.
    U::release(12345);
    B::release(1);
    EXPECT_EQ(hqLiveArrays(), before);
}

TEST_F(ValueConversion, StringsCrossWholeBothWays) {
    using S = ki::ValueConversion<std::u16string>;
    // The last character lies outside the basic plane and takes two UTF-16 units: the text has 10
    // characters but 11 units, and both halves of the pair must survive.
    const std::u16string wide = u"Gr\u00fc\u00dfe \u4e16\u754c \U0001F389";
    {
        Handed<std::u16string> h(S::toHost(wide));
        EXPECT_EQ(h.array()->chars(), wide);
        EXPECT_EQ(S::fromHost(h.value), wide);
    }
    {
        // The length is given explicitly because the constructor without it stops at the NUL and
        // would yield just "ab".
        const std::u16string withNul(u"ab\0cd", 5);
        Handed<std::u16string> h(S::toHost(withNul));
        EXPECT_EQ(h.array()->chars(), withNul);
        EXPECT_EQ(h.array()->elementCount(), 5u);
    }
    // This array is made by the host's own function, not by toHost, so the reading direction is
    // checked without relying on the writing one.
    Value withNul(hqCreateCharArray(std::u16string_view(u"ab\0cd", 5)));
    EXPECT_EQ(S::fromHost(xobs::toHostValue(withNul.get())), std::u16string(u"ab\0cd", 5));
    // A number is refused with an error key; it is not turned into the text "1".
    Value number = Value::number(1);
    EXPECT_EQ(raisedKey([&] { S::fromHost(xobs::toHostValue(number.get())); }), "InvalidStringValue");
}

TEST_F(ValueConversion, EnumerationsAreObjectsOfTheirOwnClass) {
    using C = ki::ValueConversion<core::ConnectionSpec>;
    Handed<core::ConnectionSpec> h(C::toHost(core::ConnectionSpec::Curved));
    ASSERT_TRUE(omIsXOBS(h.array()));
    EXPECT_TRUE(hqIsClass(h.array(), "qorv.vd.core.ConnectionSpec"));
    EXPECT_EQ(h.array()->elementCount(), 1u);
    EXPECT_EQ(C::fromHost(h.value), core::ConnectionSpec::Curved);

    // An empty host value reads as the value-initialised enumeration, the one whose number is
    // zero. Structures differ: for them an empty value is refused.
    Value empty = Value::empty();
    EXPECT_EQ(C::fromHost(xobs::toHostValue(empty.get())), core::ConnectionSpec{});

    // Anything that is not an object of the enumeration's own class is no value of it.
    const std::vector<std::pair<const char*, Value>> refused = [] {
        std::vector<std::pair<const char*, Value>> v;
        v.emplace_back("number", Value::int32(3));
        v.emplace_back("text", Value::text(u"Curved"));
        // This one is an enumeration object as well, so checking that the value is an object is
        // not enough; its class has to match.
        v.emplace_back("other enumeration", xobs::script::enumeration("qorv.vd.core.EventScope", 2));
        v.emplace_back("structure", Value::structure({{"spec", Value::int32(3)}}));
        return v;
    }();
    for (const auto& row : refused)
        EXPECT_EQ(raisedKey([&] { C::fromHost(xobs::toHostValue(row.second.get())); }), "InvalidValue")
            << row.first;
}

TEST_F(ValueConversion, TheOptionalEnumerationCrossesNoneAsAnEmptyObjectArray) {
    using O = ki::ValueConversion<boost::optional<core::EventScope>>;
    EXPECT_STREQ(ki::optionalTypeName<core::EventScope>(), "qorv.vd.core.EventScope");
    {
        // None keeps the enumeration's class and has zero elements, while a present value has one.
        // The element count alone tells the two apart, so no enumeration value has to be reserved
        // for "none".
        Handed<boost::optional<core::EventScope>> none(O::toHost(boost::none));
        EXPECT_TRUE(omIsXOBS(none.array()));
        EXPECT_TRUE(hqIsClass(none.array(), "qorv.vd.core.EventScope"));
        EXPECT_EQ(none.array()->elementCount(), 0u);
        EXPECT_EQ(O::fromHost(none.value), boost::none);
    }
    Handed<boost::optional<core::EventScope>> local(O::toHost(core::EventScope::Local));
    EXPECT_EQ(local.array()->elementCount(), 1u);
    EXPECT_EQ(O::fromHost(local.value), boost::make_optional(core::EventScope::Local));
    // Text is an error here and is not read as none, even when it spells the name of a value.
    Value text = Value::text(u"Local");
    EXPECT_EQ(raisedKey([&] { O::fromHost(xobs::toHostValue(text.get())); }), "InvalidValue");
}

TEST_F(ValueConversion, StructuresAreCopiedBothWays) {
    using P = ki::ValueConversion<mh::SubsystemParams>;
    mh::SubsystemParams value{1, 0, -7, u"Sub", u"first"};
    Handed<mh::SubsystemParams> first(P::toHost(value));
    Handed<mh::SubsystemParams> second(P::toHost(value));
    // Two reads, two host objects, each with a copy of its own.
    ASSERT_NE(first.array()->object(0), second.array()->object(0));
    // The bound C++ object is looked up by its interned class name, which gives the address of the
    // structure behind each host object.
    const auto name = xobs::internal::makeInterned("qorv.vd.modelHierarchy.SubsystemParams");
    const void* a = first.array()->object(0)->getBoundObject(name);
    const void* b = second.array()->object(0)->getBoundObject(name);
    // Stops on a null address, because the inequality checks below would pass with one null
    // pointer and prove nothing.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, &value);
    EXPECT_NE(a, b);
    // Changing the source after the crossing shows that the host side is independent: the first
    // object still reads back the name "Sub".
    value.name = u"changed";
    EXPECT_EQ(P::fromHost(first.value), (mh::SubsystemParams{1, 0, -7, u"Sub", u"first"}));
}

// Each row fails in a different way: no object at all, an object array of the right class with no
// element 0 to read, or an object bound to another structure type, whose memory must not be read
// as ModelBlockParams.
TEST_F(ValueConversion, AStructureSetterNeverReadsAStructureThatIsNotThere) {
    using P = ki::ValueConversion<mh::ModelBlockParams>;
    std::vector<std::pair<const char*, Value>> refused;
    refused.emplace_back("empty", Value::empty());
    refused.emplace_back("number", Value::number(4));
    // A field with a plausible name does not help: a plain structure array is not converted field
    // by field.
    refused.emplace_back("structure array", Value::structure({{"normalMode", Value::number(1)}}));
    refused.emplace_back(
        "empty object array",
        Value(omCreateXOBSEmpty(xobs::internal::makeInterned("qorv.vd.modelHierarchy.ModelBlockParams"))));
    refused.emplace_back(
        "another structure",
        Value(xobs::hostArrayOf(ki::ValueConversion<mh::AnonymousBlockParams>::toHost({u"x"}))));
    for (const auto& row : refused)
        EXPECT_EQ(raisedKey([&] { P::fromHost(xobs::toHostValue(row.second.get())); }), "InvalidValue")
            << row.first;
}

TEST_F(ValueConversion, ACollectionIsBoundOnceWithOneOwnerReference) {
    using Seq = ki::ValueConversion<const rz::zero::AbstractPrimitiveCollection*>;
    Model model = Model::create();
    vc::AutoGroup group = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    // The history is dropped before counting, so that references it may hold from the creation
    // cannot disturb the comparison with refs.
    model.getImpl()->forgetHistory();
    const auto refs = group.getImpl()->refCount();
    // The raw pointer stays valid because group keeps the element alive, so it can still be looked
    // up in the registry after the block.
    const rz::zero::AbstractPrimitiveCollection* nodes = &group.getImpl()->getNodes();
    {
        Handed<const rz::zero::AbstractPrimitiveCollection*> first(Seq::toHost(nodes));
        EXPECT_TRUE(hqIsClass(first.array(), "rz.zero.PrimitiveSequence"));
        EXPECT_EQ(group.getImpl()->refCount(), refs + 1);
        // A second conversion gives another array around the same host object. The owner is
        // therefore counted once, at refs + 1, however many arrays exist, and the reference goes
        // only when both are released.
        Handed<const rz::zero::AbstractPrimitiveCollection*> again(Seq::toHost(nodes));
        EXPECT_EQ(again.array()->object(0), first.array()->object(0));
        EXPECT_EQ(group.getImpl()->refCount(), refs + 1);
    }
    // The collection's host object is gone, and with it the owner reference.
    EXPECT_EQ(group.getImpl()->refCount(), refs);
    EXPECT_FALSE(BindingRegistry::isBound(nodes));
}

TEST_F(ValueConversion, TheCompositesCommandsAreASequenceObject) {
    using Ref = ki::ValueConversion<const rz::zero::ReferenceCollection*>;
    Model model = Model::create();
    vc::CompositeCommand composite =
        vc::CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    model.getImpl()->forgetHistory();
    const auto refs = composite.getImpl()->refCount();
    {
        // The list of commands crosses with a different class name from the UUID list above, but
        // follows the same rule of one owner reference per binding.
        Handed<const rz::zero::ReferenceCollection*> h(Ref::toHost(&composite.getImpl()->getCommands()));
        EXPECT_TRUE(hqIsClass(h.array(), "rz.zero.Sequence"));
        EXPECT_EQ(composite.getImpl()->refCount(), refs + 1);
    }
    EXPECT_EQ(composite.getImpl()->refCount(), refs);
    // No collection: an empty object array, no binding, no reference.
    Handed<const rz::zero::ReferenceCollection*> none(Ref::toHost(nullptr));
    EXPECT_EQ(none.array()->elementCount(), 0u);
}

}  // namespace
