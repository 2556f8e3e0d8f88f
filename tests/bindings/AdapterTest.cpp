// The property adapters of every scripting class, driven through the host as a
// script's statements reach them: reads and writes in the host's values over
// every property, reference balance on success and on every refusal, refused
// elements and host objects, and the per-kind rules of the conversions.
#include "ScriptCases.hpp"
#include "ScriptFixture.hpp"

#include "commands/Commands.hpp"

#include <boost/optional/optional_io.hpp>

#include <algorithm>
#include <cstdint>
#include <span>

namespace qorv::vd::core {
// Prints the enumerator's number in failure messages. It stands in the enumeration's own namespace
// because argument-dependent lookup has to find it there, also when the stream operator of a
// boost::optional prints its content.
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
    // The base fixture comes first because withModel() and m_model belong to it. The
    // construction's undo records are dropped last, so they add nothing to the reference counts
    // the tests start from.
    void SetUp() override {
        ScriptTest::SetUp();
        object = Driver::construct(GetParam().dotted(), withModel());
        element = rz::zero::ModelElement(boundElement(object));
        ASSERT_TRUE(element);
        m_model.getImpl()->forgetHistory();
    }
    // Undoes SetUp backwards: the typed handle, then the script object, then the fixture the two
    // were made in.
    void TearDown() override {
        element.reset();
        Driver::release(object);
        ScriptTest::TearDown();
    }
    /// The element's references, without the model's undo records.
    std::int32_t refs() {
        // Undo records of an earlier write would count as references, so a count taken without
        // this line would differ before and after a successful set.
        m_model.getImpl()->forgetHistory();
        return element.getImpl()->refCount();
    }
    // Gives tests the property's getter and setter themselves, for calls that have to bypass
    // Driver, such as enumerateObjects or a raw value word.
    xobs::XOBPropInfo* record() { return classNamed(GetParam().dotted())->findProperty(GetParam().property); }

    Value object;
    rz::zero::ModelElement element;
};

// Splits on c.writable: a writable property is checked by writing samples and reading them back, a
// read-only one is a collection and is checked for identity and reference balance.
TEST_P(ScriptProperty, ReadsAndWritesInTheHostsValues) {
    const ScriptCase& c = GetParam();
    const auto before = refs();
    if (c.writable) {
        // Sample 0 stands for the value of a freshly constructed object, so this has to run before
        // the first write.
        EXPECT_TRUE(c.literalHolds(Driver::get(object, c.property), 0));
        // Two samples in a row: the second write replaces a value that is no longer the initial
        // one. Each is checked twice, on the element through the typed accessor and through a
        // script read, so a getter and setter that are wrong in the same way still fail.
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
    // Fatal, because the identity and release checks below need the one object in this value.
    ASSERT_EQ(first.elementCount(), 1u);
    // The object handed out is of the Sequence class, while the getter declares the Set name as
    // its type; the two names differ for both collection kinds.
    EXPECT_TRUE(
        hqIsClass(first.get(), c.kind == "uuid_seq" ? "rz.zero.PrimitiveSequence" : "rz.zero.Sequence"));
    EXPECT_STREQ(record()->getGetter()->getTypeName(),
                 c.kind == "uuid_seq" ? "rz.zero.PrimitiveSet" : "rz.zero.Set");
    EXPECT_EQ(refs(), before + 1);
    Value again = Driver::get(object, c.property);
    // The second read has to find the existing binding. A new host object would need an owner
    // reference of its own, and the count below would be before + 2.
    EXPECT_EQ(again.object(), first.object());
    EXPECT_EQ(refs(), before + 1);
    // Both values hold the same host object, so the owner reference comes back only after the
    // second release.
    Driver::release(first);
    Driver::release(again);
    EXPECT_EQ(refs(), before) << "the collection's host object gave the owner reference back";
}

// Holds for collections too: enumerateObjects neither lists their content nor binds the
// collection, which would show as one more reference.
TEST_P(ScriptProperty, EnumeratesNothing) {
    const auto before = refs();
    EXPECT_TRUE(record()->getGetter()->enumerateObjects(object.object()).empty());
    EXPECT_EQ(refs(), before);
}

TEST_P(ScriptProperty, RefusesAnElementNoLongerValid) {
    const ScriptCase& c = GetParam();
    {
        // The element is destroyed under a committed transaction while the script object and the
        // test's handle still refer to it, so the calls below reach the adapter with an element
        // that exists but is no longer valid.
        rz::zero::Transaction t = m_model.getImpl()->beginTransaction();
        element.getImpl()->destroy();
        t.commit();
    }
    // Counted after the destruction, so that only references leaked by the refused calls can make
    // a difference.
    const auto before = refs();
    EXPECT_EQ(raisedKey([&] { Driver::get(object, c.property); }), "InvalidHandle");
    EXPECT_EQ(raisedKey([&] { record()->getGetter()->enumerateObjects(object.object()); }), "InvalidHandle");
    if (c.writable) {
        // The literal is one the property accepts, so the refusal can only come from the element's
        // state.
        EXPECT_EQ(raisedKey([&] { Driver::set(object, c.property, c.literal(1)); }), "InvalidHandle");
    }
    EXPECT_EQ(refs(), before);
}

TEST_P(ScriptProperty, RefusesAHostObjectWithoutElement) {
    const ScriptCase& c = GetParam();
    // A host object of the right class to which no element was ever bound. Its creation reference
    // is given back at once; from there the scalar in `unbound` keeps it alive.
    xobs::XOBInterface* host = xobs::XOBInterface::create(interned(c.dotted()));
    Value unbound(omCreateXOBSScalar(host));
    host->release();
    const auto before = refs();
    EXPECT_EQ(raisedKey([&] { record()->getGetter()->get(unbound.object()); }), "InvalidHandle");
    if (c.writable) {
        // The word 0 is no usable value for every kind of property. InvalidHandle is expected for
        // all of them, so the setter has to check the object before it converts the value.
        EXPECT_EQ(raisedKey([&] { record()->getSetter()->set(unbound.object(), 0); }), "InvalidHandle");
    }
    EXPECT_EQ(refs(), before);
}

INSTANTIATE_TEST_SUITE_P(All, ScriptProperty, ::testing::ValuesIn(scripttest::scriptCases()),
                         scripttest::caseName);

// ---------------------------------------------------------------------------
// A write from a script, through every writable property.

/// The reference count of one element when its model announces its change,
/// listened to for the listener's life.
class CountAtChange : public rz::zero::ModelListener {
public:
    // Registers with the model here and deregisters in the destructor, so an instance must not
    // outlive the test body whose writes it watches.
    CountAtChange(const rz::zero::Model& model, const rz::zero::ModelElement& element)
        : m_model(model), m_element(element.getImpl()) {
        m_model.getImpl()->addListener(this);
    }
    ~CountAtChange() override { m_model.getImpl()->removeListener(this); }
    // Runs for every element the model announces. Only the watched one is recorded, and a later
    // announcement overwrites an earlier one.
    void modifying(rz::zero::ModelElement::Impl& e, std::uint64_t) override {
        if (&e == m_element) seen = e.refCount();
    }
    // -1 means that no change of the element was announced; a real count is never negative.
    std::int32_t seen = -1;

private:
    rz::zero::Model m_model;
    // A plain pointer, since a ModelElement handle here would hold a reference itself and raise
    // the count being measured. The element has to be kept alive by the test.
    const rz::zero::ModelElement::Impl* m_element;
};

// Adds nothing to its base; a suite name of its own lets it be instantiated with the writable
// cases only.
class ScriptWrite : public ScriptProperty {};

// Compares two counts taken in the middle of a change, one from a typed write and one from a
// script write. The fixture's handle and the script object's binding are in both, so they agree
// only if the adapter holds exactly as many references as a direct caller.
TEST_P(ScriptWrite, HoldsOneElementReferenceForTheCall) {
    const ScriptCase& c = GetParam();
    CountAtChange count(m_model, element);
    // Through the accessor directly: the test's handle and the one the accessor is given.
    m_model.getImpl()->forgetHistory();
    c.write(element, 1);
    const std::int32_t typed = count.seen;
    // From the script: the test's handle and the adapter call's, which the accessor is given.
    count.seen = -1;
    // Drops the undo records of the typed write, which would otherwise raise the second count. The
    // write below uses another sample, so that it changes the element again.
    m_model.getImpl()->forgetHistory();
    Driver::set(object, c.property, c.literal(2));
    // Without this check two writes that were never announced would compare as -1 and -1 and pass.
    ASSERT_NE(typed, -1);
    EXPECT_EQ(count.seen, typed) << "the adapter call holds one reference while the element changes";
}

// Copies the writable cases in their listed order. It supplies test parameters, so it runs before
// any fixture exists and must not depend on one.
std::vector<ScriptCase> writableCases() {
    std::vector<ScriptCase> out;
    for (const ScriptCase& c : scripttest::scriptCases())
        if (c.writable) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Writable, ScriptWrite, ::testing::ValuesIn(writableCases()), scripttest::caseName);

// ---------------------------------------------------------------------------
// Texts a C string would cut short or a UTF-8 conversion would spoil, through
// every string property.

std::u16string units(std::initializer_list<char16_t> u) { return std::u16string(u); }

const std::vector<std::pair<const char*, std::u16string>>& awkwardTexts() {
    // The explicit lengths are needed because a string built from the literal alone ends at the
    // first NUL: the first text would have 5 units, not 12. Lone surrogates are given as unit
    // values since they form no valid character in a literal.
    static const std::vector<std::pair<const char*, std::u16string>> texts = {
        {"a NUL at unit 5 of 12", std::u16string(u"abcde\0ghijkl", 12)},
        {"a leading NUL", std::u16string(u"\0abc", 4)},
        {"a trailing NUL", std::u16string(u"abc\0", 4)},
        {"only NULs", std::u16string(3, u'\0')},
        {"a lone high surrogate", units({u'a', 0xD83D, u'z'})},
        {"a lone low surrogate", units({u'a', 0xDE00, u'z'})},
        {"a pair the wrong way round", units({0xDE00, 0xD83D})},
        {"a high surrogate last", units({u'a', u'b', 0xD83D})},
        {"a NUL between the halves of a pair", units({0xD83D, 0, 0xDE00})},
    };
    return texts;
}

// Its own suite, so that it can be instantiated with the string properties alone; readText has a
// meaning only for those.
class ScriptText : public ScriptProperty {};

// Takes each text along four paths: script to element, element to script, a script's copy into a
// second element, and an initial value in a constructor call. Comparing whole u16strings catches a
// cut at a NUL as well as a replaced surrogate.
TEST_P(ScriptText, CrossesWholeBothWays) {
    const ScriptCase& c = GetParam();
    Value other = Driver::construct(c.dotted(), withModel());
    const rz::zero::ModelElement otherElement(boundElement(other));
    const auto before = refs();
    for (const auto& [what, text] : awkwardTexts()) {
        Driver::set(object, c.property, Value::text(text));
        EXPECT_EQ(c.readText(element), text) << what << ": stored";
        const Value read = Driver::get(object, c.property);
        EXPECT_EQ(read.toText(), text) << what << ": read by the script";
        // A script that copies the property from one command to another.
        Driver::set(other, c.property, read);
        EXPECT_EQ(c.readText(otherElement), text) << what << ": written back";
        // The value just read goes in as a property of the constructor's structure argument, a
        // route that does not use the property assignment tested above.
        Value made = Driver::construct(c.dotted(), withModel({Value::structure({{c.property, read}})}));
        EXPECT_EQ(Driver::get(made, c.property).toText(), text) << what << ": as an initial value";
    }
    EXPECT_EQ(refs(), before);
}

INSTANTIATE_TEST_SUITE_P(StringProperties, ScriptText,
                         ::testing::ValuesIn(scripttest::casesOfKind({"string"})), scripttest::caseName);

// ---------------------------------------------------------------------------
// Enumeration values from scripts, through every enumeration property: a value
// that names no literal is refused where the script makes it, and nothing
// changes.

/// The enumeration's literals as the host ships them.
std::span<const xobs::EnumerationLiteral> literalsOf(const std::string& typeName) {
    return xobs::enumerationLiterals(typeName);
}

/// Values that no literal of the enumeration has: one past each end, the
/// extremes of 32 bits, and numbers past 32 bits whose low 32 bits hold a
/// literal's value (cut to 32 bits, they would name it).
std::vector<std::int64_t> valuesOfNoLiteral(const std::string& typeName) {
    // For literals 0 to 3 this gives -1, 4, the two 32-bit extremes, then 4294967296 to
    // 4294967299. It relies on no literal lying at an extreme of 32 bits; gaps between literals
    // are not probed.
    const auto literals = literalsOf(typeName);
    // The start values are reversed so that the first literal replaces both. 64 bits keep low - 1
    // and high + 1 from overflowing.
    std::int64_t low = INT32_MAX, high = INT32_MIN;
    for (const auto& l : literals) {
        low = std::min<std::int64_t>(low, l.value);
        high = std::max<std::int64_t>(high, l.value);
    }
    std::vector<std::int64_t> v{low - 1, high + 1, INT32_MIN, INT32_MAX};
    // 2^32 + 1 is 4294967297, and its low 32 bits are 1. A conversion that narrows before it
    // checks would take it for the literal 1.
    for (const auto& l : literals) v.push_back((std::int64_t{1} << 32) + l.value);
    return v;
}

// Widens each char to one UTF-16 unit, which is right for ASCII only; class names and decimal
// numbers are that.
std::u16string textOf(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string textOf(std::int64_t v) { return textOf(std::to_string(v)); }

class ScriptEnumeration : public ScriptProperty {
protected:
    // Taken from the setter, so an optional enumeration property also answers with the
    // enumeration's own class name.
    std::string typeName() { return record()->getSetter()->getTypeName(); }
    /// The value of an enumeration object a script read.
    static std::int64_t valueOf(const Value& read) {
        // The stored word is unsigned; the cast brings the sign back, so 0xFFFFFFFF reads as -1.
        // INT64_MIN marks a value without an underlying array and cannot equal a 32-bit literal.
        const hqArray* values = omGetUnderlyingArray(read.get());
        return values ? static_cast<std::int32_t>(values->words().at(0)) : INT64_MIN;
    }
};

TEST_P(ScriptEnumeration, TakesEveryLiteralAndNothingElseFromTheHost) {
    const ScriptCase& c = GetParam();
    // With no literals the first loop would be skipped, and the test would pass without having
    // tried one.
    ASSERT_FALSE(literalsOf(typeName()).empty()) << typeName();
    for (const auto& l : literalsOf(typeName())) {
        Driver::set(object, c.property, xobs::script::enumeration(typeName(), l.value));
        EXPECT_EQ(valueOf(Driver::get(object, c.property)), l.value) << l.name;
    }
    // Puts a known sample in place, so that the check after each refusal can tell that the element
    // kept it.
    Driver::set(object, c.property, c.literal(1));
    const auto before = refs();
    for (const std::int64_t v : valuesOfNoLiteral(typeName())) {
        // `obj.prop = Enumeration(v)`: the value is refused before it reaches the setter.
        const vdtest::Raised r = vdtest::raisedBy(
            [&] { Driver::set(object, c.property, xobs::script::enumeration(typeName(), v)); });
        // The catalogue shows who refused: the host's key here, because the enumeration object is
        // never made. The library's own check, reached through initial values, raises the same key
        // name from "rz0:messages".
        EXPECT_EQ(r.catalog + " " + r.key, "VANTIX:class InvalidEnumerationValue") << v;
        // The second argument is the whole number in decimal, such as 4294967296, not its low 32
        // bits.
        EXPECT_EQ(r.arguments, (std::vector<std::u16string>{textOf(typeName()), textOf(v)})) << v;
        EXPECT_TRUE(c.reads(element, 1)) << v;
    }
    EXPECT_EQ(refs(), before);
}

// Initial values may be plain numbers, which an assignment to the property refuses, so the library
// has to check them itself. Both entry points are tried, the constructor and createIntoCommands,
// and each has to leave the model's size, the composite's commands and both reference counts as
// they were.
TEST_P(ScriptEnumeration, RefusesInitialValuesThatNameNoLiteral) {
    const ScriptCase& c = GetParam();
    Value composite = Driver::construct("qorv.vd.command.CompositeCommand", withModel());
    const rz::zero::ModelElement compositeElement(boundElement(composite));
    const std::string dotted = c.dotted();
    // Hides the fixture's refs() in order to count the composite as well, which createIntoCommands
    // could leak.
    const auto refs = [&] {
        m_model.getImpl()->forgetHistory();
        return std::pair(element.getImpl()->refCount(), compositeElement.getImpl()->refCount());
    };
    // The forms a script writes a number in, and an enumeration object over the
    // value as the host's getters make one.
    const auto forms = [&](std::int64_t v) {
        // For -1 the result is double, int32 and object; for 4294967297 it is uint64 and double.
        // The doubles are exact, as these numbers lie far below 2^53.
        std::vector<std::pair<std::string, Value>> out;
        out.emplace_back("uint64", Value::uint64(static_cast<std::uint64_t>(v)));
        out.emplace_back("double", Value::number(static_cast<double>(v)));
        // Outside this range the casts below would cut the number, and 4294967297 would arrive as
        // the valid value 1.
        if (v >= INT32_MIN && v <= INT32_MAX) {
            out.emplace_back("int32", Value::int32(static_cast<std::int32_t>(v)));
            Value values(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
            values.get()->words()[0] = static_cast<std::uint32_t>(v);
            // Builds the enumeration object straight over its number. xobs::script::enumeration
            // would refuse a value without a literal, and the library's check would not be
            // reached.
            out.emplace_back("object", Value(omCreateBuiltinBasedArrayFromUnderlyingArray(
                                           interned(typeName()), values.get())));
        }
        // Depends on uint64 having been added first. The cast turned -1 into 2^64 - 1, which would
        // be refused under another number than the expected text.
        if (v < 0) out.erase(out.begin());  // no uint64 spells a negative number
        return out;
    };
    // First shows that every form is accepted for a real literal; otherwise the refusals below
    // could be due to the form and not to the value.
    for (const auto& l : literalsOf(typeName()))
        for (auto& [form, value] : forms(l.value)) {
            Value made = Driver::construct(dotted, withModel({Value::structure({{c.property, value}})}));
            EXPECT_EQ(valueOf(Driver::get(made, c.property)), l.value) << l.name << " as " << form;
        }
    // This handle holds a reference to the composite, so it has to exist before the baseline count
    // is taken.
    const vc::CompositeCommand k(compositeElement);
    const std::size_t commands = k.getImpl()->getCommands().size();
    const auto before = refs();
    const std::size_t elements = m_model.getImpl()->size();
    for (const std::int64_t v : valuesOfNoLiteral(typeName()))
        for (auto& row : forms(v)) {
            const std::string& form = row.first;
            const Value& value = row.second;
            const auto refused = [&](const vdtest::Raised& r, const char* how) {
                EXPECT_EQ(r.catalog + " " + r.key, "rz0:messages InvalidEnumerationValue")
                    << how << " " << v << " as " << form;
                EXPECT_EQ(r.arguments, (std::vector<std::u16string>{textOf(typeName()), textOf(v)}))
                    << how << " " << v << " as " << form;
            };
            refused(vdtest::raisedBy([&] {
                        Driver::construct(dotted, withModel({Value::structure({{c.property, value}})}));
                    }),
                    "constructor");
            refused(
                vdtest::raisedBy([&] {
                    // The "class" field names the class to create and the other fields are initial
                    // values, so one structure carries both.
                    Driver::call(
                        composite, "createIntoCommands",
                        {Value::structure({{"class", Value::text(textOf(dotted))}, {c.property, value}})});
                }),
                "createIntoCommands");
            // The model's size catches an element that was created before the value was refused
            // and then left behind without an owner.
            EXPECT_EQ(m_model.getImpl()->size(), elements) << v << " as " << form << ": nothing created";
            EXPECT_EQ(k.getImpl()->getCommands().size(), commands) << v << " as " << form;
        }
    EXPECT_EQ(refs(), before);
}

INSTANTIATE_TEST_SUITE_P(EnumerationProperties, ScriptEnumeration,
                         ::testing::ValuesIn(scripttest::casesOfKind({"enum", "opt_enum"})),
                         scripttest::caseName);

// ---------------------------------------------------------------------------
// The rules of single kinds.

class ScriptKind : public ScriptTest {
protected:
    /// A script object of class X and its element.
    template <class X>
    std::pair<Value, X> make() {
        // std::move here is only a cast: the pair's constructor takes its arguments by reference
        // and moves from `o` after both are evaluated, so boundElement(o) still sees the object.
        Value o = Driver::construct(X::metaClass().getImpl()->getScriptingClassName(), withModel());
        return {std::move(o), X(rz::zero::ModelElement(boundElement(o)))};
    }
};

TEST_F(ScriptKind, ALogicalTakesAnyNonZeroWordAsTrueAndScalarsAreNoArrays) {
    auto made = make<vc::ReorderNodes>();
    Value& o = made.first;
    auto& e = made.second;
    xobs::XOBPropInfo* into = classNamed("qorv.vd.command.ReorderNodes")->findProperty("into");
    // 0x100 has a zero low byte, so a setter that looks at that byte alone would store false. The
    // getter below has to answer exactly 1, not the word that was written.
    into->getSetter()->set(o.object(), 0x100);
    EXPECT_TRUE(e->getInto());
    // Taken before the read: a getter that wraps the scalar in an array would raise this count,
    // and releaseValue has nothing to free for a scalar.
    const long arrays = hqLiveArrays();
    const xobs::HostValue v = into->getGetter()->get(o.object());
    EXPECT_EQ(v, 1u);
    into->getGetter()->releaseValue(o.object(), v);
    EXPECT_EQ(hqLiveArrays(), arrays);
}

TEST_F(ScriptKind, AnEnumerationTakesOnlyAnObjectOfItsOwnClass) {
    auto made = make<vc::ChangeConnectionSpec>();
    Value& o = made.first;
    auto& e = made.second;
    // Starts from 3, a value other than 0, so that a refused write that resets the property would
    // be noticed.
    Driver::set(o, "spec", xobs::script::enumeration("qorv.vd.core.ConnectionSpec", 3));
    ASSERT_EQ(e->getSpec(), core::ConnectionSpec::Curved);
    m_model.getImpl()->forgetHistory();
    const auto refs = e.getImpl()->refCount();
    std::vector<std::pair<const char*, Value>> refused;
    refused.emplace_back("number", Value::number(1));
    refused.emplace_back("text", Value::text(u"Auto"));
    refused.emplace_back("other enumeration", xobs::script::enumeration("qorv.vd.core.EventScope", 1));
    for (auto& row : refused) {
        const char* what = row.first;
        Value& v = row.second;
        EXPECT_EQ(raisedKey([&] { Driver::set(o, "spec", v); }), "InvalidValue") << what;
        EXPECT_EQ(e->getSpec(), core::ConnectionSpec::Curved) << what;
    }
    EXPECT_EQ(e.getImpl()->refCount(), refs);
    // Empty is accepted here and stores the number 0, unlike in the optional enumeration, where it
    // means none.
    Driver::set(o, "spec", Value::empty());
    EXPECT_EQ(e->getSpec(), core::ConnectionSpec{}) << "an empty value is 0";
}

TEST_F(ScriptKind, TheOptionalEnumerationTakesTheEmptyValueForNone) {
    auto made = make<vc::CreateEvent>();
    Value& o = made.first;
    auto& e = made.second;
    // Local has the number 0, so this shows that a set 0 and the absence of a value are kept
    // apart.
    Driver::set(o, "scope", xobs::script::enumeration("qorv.vd.core.EventScope", 0));
    EXPECT_EQ(e->getScope(), boost::make_optional(core::EventScope::Local));
    Driver::set(o, "scope", Value::empty());
    EXPECT_EQ(e->getScope(), boost::none);
    const Value none = Driver::get(o, "scope");
    // None is read as an enumeration object with zero elements, not as a numeric empty value.
    EXPECT_TRUE(omIsXOBS(none.get()));
    EXPECT_EQ(none.elementCount(), 0u);
    // Tried while the property is none: a number has to be refused, neither converted to a literal
    // nor taken for empty.
    EXPECT_EQ(raisedKey([&] { Driver::set(o, "scope", Value::int32(2)); }), "InvalidValue");
    EXPECT_EQ(e->getScope(), boost::none);
}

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
    // If both reads gave the same object, a script that changed one result would change the other
    // as well.
    ASSERT_NE(first.object(), second.object()) << "two reads, two independent objects";
    EXPECT_TRUE(scripttest::scriptHolds(first, p));
    std::vector<std::pair<const char*, Value>> refused;
    refused.emplace_back("empty", Value::empty());
    refused.emplace_back("number", Value::number(1));
    // A plain structure with a field name of the right kind is still refused; the setter goes by
    // the object's class and not by its fields.
    refused.emplace_back("structure array", Value::structure({{"normalMode", Value::number(1)}}));
    refused.emplace_back("another structure", scripttest::scriptLiteral(mh::AnonymousBlockParams{u"x"}));
    for (auto& row : refused) {
        const char* what = row.first;
        Value& v = row.second;
        EXPECT_EQ(raisedKey([&] { Driver::set(o, "params", v); }), "InvalidValue") << what;
        EXPECT_EQ(e->getParams(), p) << what;
    }
}

TEST_F(ScriptKind, UuidTextCrossesInLowerCaseAndRefusedTextLeavesTheElement) {
    auto made = make<vc::BindEvent>();
    Value& o = made.first;
    auto& e = made.second;
    Driver::set(o, "event", Value::text(u"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE"));
    EXPECT_EQ(Driver::get(o, "event").toText(), u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    EXPECT_EQ(
        raisedKey([&] { Driver::set(o, "event", Value::text(u"{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}")); }),
        "InvalidValue");
    // Reads the element directly, to show that the braced text changed nothing and that the
    // lower-case text is what the accessor sees too.
    EXPECT_EQ(qorv::vd::command::ki::detail::uuidText(e->getEvent()),
              u"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
}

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
        // Binds by hand, since the proxies come from builders and not from a script constructor.
        Value v(BindingRegistry::announce(
            static_cast<const rz::zero::ModelElement::Impl*>(e.getImpl()),
            rz::zero::ki::internedScriptingClassName(e.getImpl()->getMetaClass()), isNew));
        // The host object gives one reference back when it dies. Without this one it would give
        // back a reference held by the typed handle.
        e.getImpl()->addRef();
        return v;
    };
    Value composite = bind(proxy);
    Value event = bind(proxyEvent);
    // Even a read is refused with this key, as is enumerating the property, although enumeration
    // yields nothing on an ordinary element.
    EXPECT_EQ(raisedKey([&] { Driver::get(composite, "commands"); }), "CannotModifyProxy");
    xobs::XOBPropInfo* commands = classNamed("qorv.vd.command.CompositeCommand")->findProperty("commands");
    EXPECT_EQ(raisedKey([&] { commands->getGetter()->enumerateObjects(composite.object()); }),
              "CannotModifyProxy");
    EXPECT_EQ(raisedKey([&] { Driver::set(event, "event", Value::text(scripttest::kTextA)); }),
              "CannotModifyProxy");
    // On the same proxy a malformed text gives InvalidValue, so the text is converted before the
    // element is asked whether it may change.
    EXPECT_EQ(raisedKey([&] { Driver::set(event, "event", Value::text(u"not a uuid")); }), "InvalidValue");
}

}  // namespace
}  // namespace bindings_test
