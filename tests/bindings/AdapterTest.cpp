// The property adapters of every scripting class, driven through the host as a
// script's statements reach them: reads and writes in the host's values over
// every property, reference balance on success and on every refusal, refused
// elements and host objects, and the per-kind rules of the conversions.
#include "ScriptCases.hpp"
#include "ScriptFixture.hpp"

#include "commands/Commands.hpp"

#include <boost/optional/optional_io.hpp>

namespace qorv::vd::core {
// These operators sit in the enumerations' own namespace so that argument-dependent lookup finds
// them when a failed expectation prints a value, also from inside boost's optional printing.
inline std::ostream& operator<<(std::ostream& os, ConnectionSpec v) { return os << static_cast<int>(v); }
inline std::ostream& operator<<(std::ostream& os, EventScope v) { return os << static_cast<int>(v); }
}  // namespace qorv::vd::core

namespace bindings_test {
namespace {

using scripttest::ScriptCase;
using vdtest::raisedKey;
namespace vc = qorv::vd::command;
namespace core = qorv::vd::core;
namespace mh = qorv::vd::modelHierarchy;

/// A script object of the case's class in the fixture's model, and its element.
class ScriptProperty : public ScriptTest, public ::testing::WithParamInterface<ScriptCase> {
protected:
    // The base fixture is set up first because the object is constructed with its model. Clearing
    // the history at the end keeps the undo records of the construction out of the tests.
    void SetUp() override {
        ScriptTest::SetUp();
        object = Driver::construct(GetParam().dotted(), withModel());
        element = rz::zero::ModelElement(boundElement(object));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // element without checking it.
        ASSERT_TRUE(element);
        m_model.getImpl()->forgetHistory();
    }
    // Undoes SetUp in reverse: the element handle goes first, then the script object, and the base
    // fixture last.
    void TearDown() override {
        element.reset();
        Driver::release(object);
        ScriptTest::TearDown();
    }
    /// The element's references, without the model's undo records.
    std::int32_t refs() {
        // This discards the history for good, so do not call refs() between a change and a
        // rollback that depends on its undo records.
        m_model.getImpl()->forgetHistory();
        return element.getImpl()->refCount();
    }
    xobs::XOBPropInfo* record() { return classNamed(GetParam().dotted())->findProperty(GetParam().property); }

    Value object;
    rz::zero::ModelElement element;
};

// Covers both sorts of property. A writable one goes through samples 0, 1 and 2, checked on the
// element and through the host, and must end with the count it began with. A collection has no
// literal to write, so its test follows the owner reference instead.
TEST_P(ScriptProperty, ReadsAndWritesInTheHostsValues) {
    const ScriptCase& c = GetParam();
    const auto before = refs();
    if (c.writable) {
        EXPECT_TRUE(c.literalHolds(Driver::get(object, c.property), 0));
        for (int n : {1, 2}) {
            Driver::set(object, c.property, c.literal(n));
            EXPECT_TRUE(c.reads(element, n)) << "sample " << n;
            EXPECT_TRUE(c.literalHolds(Driver::get(object, c.property), n)) << "sample " << n;
        }
        EXPECT_EQ(refs(), before);
        return;
    }
    // A collection: the first read binds it and takes one owner reference, later ones none.
    Value first = Driver::get(object, c.property);
    ASSERT_EQ(first.elementCount(), 1u);
    // The class of the returned object and the type name declared by the getter differ on purpose
    // in these checks: the object is a Sequence while the property is declared as a Set.
    EXPECT_TRUE(
        hqIsClass(first.get(), c.kind == "uuid_seq" ? "rz.zero.PrimitiveSequence" : "rz.zero.Sequence"));
    EXPECT_STREQ(record()->getGetter()->getTypeName(),
                 c.kind == "uuid_seq" ? "rz.zero.PrimitiveSet" : "rz.zero.Set");
    EXPECT_EQ(refs(), before + 1);
    Value again = Driver::get(object, c.property);
    EXPECT_EQ(again.object(), first.object());
    EXPECT_EQ(refs(), before + 1);
    // Both values share one host object, so both have to be released before the owner reference
    // can come back.
    Driver::release(first);
    Driver::release(again);
    EXPECT_EQ(refs(), before) << "the collection's host object gave the owner reference back";
}

// Enumeration must come back empty for collections too, and must not take the owner reference that
// a read takes.
TEST_P(ScriptProperty, EnumeratesNothing) {
    const auto before = refs();
    EXPECT_TRUE(record()->getGetter()->enumerateObjects(object.object()).empty());
    EXPECT_EQ(refs(), before);
}

TEST_P(ScriptProperty, RefusesAnElementNoLongerValid) {
    const ScriptCase& c = GetParam();
    {
        rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
        element.getImpl()->destroy();
        // Without the commit, leaving the block would roll the destruction back and the element
        // would be valid again.
        t.commit();
    }
    // The baseline is taken after the destruction, so the check covers just the refused calls. The
    // fixture's handle still holds the element, which keeps its count readable.
    const auto before = refs();
    EXPECT_EQ(raisedKey([&] { Driver::get(object, c.property); }), "InvalidHandle");
    EXPECT_EQ(raisedKey([&] { record()->getGetter()->enumerateObjects(object.object()); }), "InvalidHandle");
    if (c.writable) {
        EXPECT_EQ(raisedKey([&] { Driver::set(object, c.property, c.literal(1)); }), "InvalidHandle");
    }
    EXPECT_EQ(refs(), before);
}

// The host object has the right class but was created directly, not through a constructor, so no
// element was bound to it. The accessors are called without the Driver to reach them with that
// object.
TEST_P(ScriptProperty, RefusesAHostObjectWithoutElement) {
    const ScriptCase& c = GetParam();
    xobs::XOBInterface* host = xobs::XOBInterface::create(interned(c.dotted()));
    Value unbound(omCreateXOBSScalar(host));
    // Gives back the reference from create; the array in unbound keeps the object alive for the
    // calls below.
    host->release();
    const auto before = refs();
    EXPECT_EQ(raisedKey([&] { record()->getGetter()->get(unbound.object()); }), "InvalidHandle");
    if (c.writable) {
        // The value is a bare 0, which is no proper host value for every kind. The expected
        // InvalidHandle therefore needs the object to be checked before the value is read.
        EXPECT_EQ(raisedKey([&] { record()->getSetter()->set(unbound.object(), 0); }), "InvalidHandle");
    }
    EXPECT_EQ(refs(), before);
}

INSTANTIATE_TEST_SUITE_P(All, ScriptProperty, ::testing::ValuesIn(scripttest::scriptCases()),
                         scripttest::caseName);

// ---------------------------------------------------------------------------
// The rules of single kinds.

class ScriptKind : public ScriptTest {
protected:
    /// A script object of class X and its element.
    template <class X>
    std::pair<Value, X> make() {
        // The class name comes from the metaclass of X, so the object and the handle type agree.
        // std::move is only a cast here: the pair's constructor moves o after both arguments are
        // evaluated, so boundElement still sees the object.
        Value o = Driver::construct(X::metaClass().getImpl()->getScriptingClassName(), withModel());
        return {std::move(o), X(rz::zero::ModelElement(boundElement(o)))};
    }
};

// The explicit length 5 keeps the NUL and "cd" in the value. The element must store all five
// characters, while reading through the host gives the two before the NUL.
TEST_F(ScriptKind, AStringGoesToTheScriptUpToItsFirstNul) {
    auto made = make<vc::RenameGroup>();
    Value& o = made.first;
    auto& e = made.second;
    Driver::set(o, "name", Value(hqCreateCharArray(std::u16string_view(u"ab\0cd", 5))));
    EXPECT_EQ(e->getName(), std::u16string(u"ab\0cd", 5));
    EXPECT_EQ(Driver::get(o, "name").toText(), u"ab");
}

TEST_F(ScriptKind, ALogicalTakesAnyNonZeroWordAsTrueAndScalarsAreNoArrays) {
    auto made = make<vc::ReorderNodes>();
    Value& o = made.first;
    auto& e = made.second;
    xobs::XOBPropInfo* into = classNamed("qorv.vd.command.ReorderNodes")->findProperty("into");
    // 0x100 has a zero low byte, so a setter that narrowed the word to one byte would store false.
    into->getSetter()->set(o.object(), 0x100);
    EXPECT_TRUE(e->getInto());
    // Counted after the set, so the comparison below covers the getter and releaseValue: a logical
    // must travel as a plain word, here 1, with no array made for it.
    const long arrays = hqLiveArrays();
    const xobs::HostValue v = into->getGetter()->get(o.object());
    EXPECT_EQ(v, 1u);
    into->getGetter()->releaseValue(o.object(), v);
    EXPECT_EQ(hqLiveArrays(), arrays);
}

// Sample 3, Curved, is set first because it is not the zero value, so a refused value that reset
// the property would show up.
TEST_F(ScriptKind, AnEnumerationTakesOnlyAnObjectOfItsOwnClass) {
    auto made = make<vc::ChangeConnectionSpec>();
    Value& o = made.first;
    auto& e = made.second;
    Driver::set(o, "spec", xobs::script::enumeration("qorv.vd.core.ConnectionSpec", 3));
    ASSERT_EQ(e->getSpec(), core::ConnectionSpec::Curved);
    m_model.getImpl()->forgetHistory();
    const auto refs = e.getImpl()->refCount();
    std::vector<std::pair<const char*, Value>> refused;
    refused.emplace_back("number", Value::number(1));
    refused.emplace_back("text", Value::text(u"Auto"));
    // This object is an enumeration of the wrong class, so checking merely for an enumeration
    // object would not refuse it.
    refused.emplace_back("other enumeration", xobs::script::enumeration("qorv.vd.core.EventScope", 1));
    for (auto& row : refused) {
        const char* what = row.first;
        Value& v = row.second;
        EXPECT_EQ(raisedKey([&] { Driver::set(o, "spec", v); }), "InvalidValue") << what;
        EXPECT_EQ(e->getSpec(), core::ConnectionSpec::Curved) << what;
    }
    EXPECT_EQ(e.getImpl()->refCount(), refs);
    // Unlike the three refused values, an empty one is accepted and stores the zero enumerator.
    Driver::set(o, "spec", Value::empty());
    EXPECT_EQ(e->getSpec(), core::ConnectionSpec{}) << "an empty value is 0";
}

// Starts from the enumerator with value 0, Local, because an optional holding 0 must stay distinct
// from an optional holding nothing.
TEST_F(ScriptKind, TheOptionalEnumerationTakesTheEmptyValueForNone) {
    auto made = make<vc::CreateEvent>();
    Value& o = made.first;
    auto& e = made.second;
    Driver::set(o, "scope", xobs::script::enumeration("qorv.vd.core.EventScope", 0));
    EXPECT_EQ(e->getScope(), boost::make_optional(core::EventScope::Local));
    Driver::set(o, "scope", Value::empty());
    EXPECT_EQ(e->getScope(), boost::none);
    // None reads back as an object array with zero elements, not as an empty array of some other
    // type.
    const Value none = Driver::get(o, "scope");
    EXPECT_TRUE(omIsXOBS(none.get()));
    EXPECT_EQ(none.elementCount(), 0u);
    // A plain integer is refused here too, and the property must stay none.
    EXPECT_EQ(raisedKey([&] { Driver::set(o, "scope", Value::int32(2)); }), "InvalidValue");
    EXPECT_EQ(e->getScope(), boost::none);
}

// The write takes a copy of the literal and each read makes a new host object, so a script
// changing one result cannot affect the element or another result.
TEST_F(ScriptKind, AStructureIsCopiedBothWaysAndNeverReadWhereThereIsNone) {
    auto made = make<vc::UpdateModelBlock>();
    Value& o = made.first;
    auto& e = made.second;
    const mh::ModelBlockParams p{1, 42};
    Value literal = scripttest::scriptLiteral(p);
    Driver::set(o, "params", literal);
    EXPECT_EQ(e->getParams(), p);
    const Value first = Driver::get(o, "params");
    const Value second = Driver::get(o, "params");
    ASSERT_NE(first.object(), second.object()) << "two reads, two independent objects";
    EXPECT_TRUE(scripttest::scriptHolds(first, p));
    // An empty value is refused here, unlike for enumerations, since a structure has no zero or
    // none to fall back on. The structure array carries a matching field name, and the last row is
    // an object of a different structure class; neither is enough.
    std::vector<std::pair<const char*, Value>> refused;
    refused.emplace_back("empty", Value::empty());
    refused.emplace_back("number", Value::number(1));
    refused.emplace_back("structure array", Value::structure({{"normalMode", Value::number(1)}}));
    refused.emplace_back("another structure", scripttest::scriptLiteral(mh::AnonymousBlockParams{u"x"}));
    for (auto& row : refused) {
        const char* what = row.first;
        Value& v = row.second;
        EXPECT_EQ(raisedKey([&] { Driver::set(o, "params", v); }), "InvalidValue") << what;
        EXPECT_EQ(e->getParams(), p) << what;
    }
}

// The last check reads the element directly, so it shows that the braced text left the stored UUID
// alone, independently of the getter.
TEST_F(ScriptKind, UuidTextCrossesInLowerCaseAndRefusedTextLeavesTheElement) {
    auto made = make<vc::BindEvent>();
    Value& o = made.first;
    auto& e = made.second;
    Driver::set(o, "event", Value::text(u"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
    EXPECT_EQ(Driver::get(o, "event").toText(), u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    EXPECT_EQ(
        raisedKey([&] { Driver::set(o, "event", Value::text(u"{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}")); }),
        "InvalidValue");
    EXPECT_EQ(qorv::vd::command::ki::detail::uuidText(e->getEvent()),
              u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
}

// The proxies are built straight from ids, since Driver::construct is how the other tests get
// ordinary elements. Each is then bound by hand so that the host can reach it.
TEST_F(ScriptKind, AProxyRefusesWritesAndItsCommands) {
    vc::CompositeCommand::Builder b(m_model);
    vc::CompositeCommand proxy(b.createProxy(
        rz::zero::ProxyId(rz::zero::ElementId{u"elsewhere", u"0f0e0d0c-0b0a-4909-8807-060504030201"})));
    vc::BindEvent::Builder eb(m_model);
    vc::BindEvent proxyEvent(eb.createProxy(
        rz::zero::ProxyId(rz::zero::ElementId{u"elsewhere", u"1f0e0d0c-0b0a-4909-8807-060504030201"})));
    // Bound as a constructor binds: one reference for the binding, given back when the object dies.
    auto bind = [](const rz::zero::ModelElement& e) {
        bool isNew = false;
        Value v(BindingRegistry::announce(
            static_cast<const rz::zero::ModelElement::Impl*>(e.getImpl()),
            rz::zero::ki::internedScriptingClassName(e.getImpl()->getMetaClass()), isNew));
        // Matches the reference that the host object gives back when it dies; without it the count
        // would drop once too often.
        e.getImpl()->addRef();
        return v;
    };
    Value composite = bind(proxy);
    Value event = bind(proxyEvent);
    // For commands the mere read is refused, and so is enumeration, which for ordinary elements
    // just returns nothing.
    EXPECT_EQ(raisedKey([&] { Driver::get(composite, "commands"); }), "CannotModifyProxy");
    xobs::XOBPropInfo* commands = classNamed("qorv.vd.command.CompositeCommand")->findProperty("commands");
    EXPECT_EQ(raisedKey([&] { commands->getGetter()->enumerateObjects(composite.object()); }),
              "CannotModifyProxy");
    EXPECT_EQ(raisedKey([&] { Driver::set(event, "event", Value::text(scripttest::kTextA)); }),
              "CannotModifyProxy");
    // The text is bad and the target is a proxy; InvalidValue shows that the conversion runs
    // before the proxy check on this path as well.
    EXPECT_EQ(raisedKey([&] { Driver::set(event, "event", Value::text(u"not a uuid")); }), "InvalidValue");
}

}  // namespace
}  // namespace bindings_test
