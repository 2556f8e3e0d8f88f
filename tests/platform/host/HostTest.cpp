// The host's class-object system as plug-ins meet it: host arrays, host objects
// and their end, the binding registry, lazy class definition and the script driver.
#include "foundation/Alloc.hpp"
#include "foundation/i18n.hpp"
#include "host/Array.hpp"
#include "host/hq.hpp"
#include "host/script/Driver.hpp"
#include "host/script/HostValues.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/Factory.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "qorv/vd/MetaPackages.hpp"
#include "rz/meta/Meta.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using xobs::XOBInterface;
using xobs::factory::basic::BindingRegistry;
using xobs::script::Driver;
using xobs::script::Value;

xobs::XOBInternedName interned(const char* s) { return xobs::internal::makeInterned(s); }

/// What the host's error path reported for a call that threw.
template <class F>
std::string hostErrorOf(F&& f) {
    // Only exceptions with a message ID are turned into a string. Any other type, such as a
    // std::runtime_error, passes through and fails the calling test.
    try {
        f();
    } catch (const foundation::core::except::IMsgIDException& e) {
        return e.GetID();
    }
    // An empty result means the call threw nothing, so comparing it with an expected ID also
    // catches a call that wrongly succeeds.
    return {};
}

/// Every destroyInstance the host made, as (host object, bound object).
std::vector<std::pair<XOBInterface*, void*>>& ended() {
    // The list is static because destroyInstance runs on a class info object the host holds, which
    // has no way back to the running test. It outlives each test, so SetUp must clear it.
    static std::vector<std::pair<XOBInterface*, void*>> calls;
    return calls;
}

/// A class whose constructor binds the new host object to an int it allocates,
/// with a property "value" over that int and methods "twice" and "Make".
struct Counter {
    std::uint64_t value = 0;
};

// The count is returned by value inside the HostValue itself, so there is nothing for releaseValue
// to free.
class CounterGetter final : public xobs::factory::impl::Getter {
public:
    xobs::HostValue get(XOBInterface* self) override {
        // The name passed here must be the one Construct announces the counter under. Under a
        // different name getBoundObject answers null, and the cast would then be dereferenced as
        // null.
        return static_cast<Counter*>(self->getBoundObject(interned("test.host.Counter")))->value;
    }
    const char* getTypeName() const override { return "uint64 scalar"; }
    void releaseValue(XOBInterface*, xobs::HostValue) override {}
    xobs::Enumeration<XOBInterface*> enumerateObjects(XOBInterface*) override { return {}; }
};

class CounterSetter final : public xobs::factory::impl::Setter {
public:
    void set(XOBInterface* self, xobs::HostValue v) override {
        // No range check happens here. The InvalidNumericValue that
        // TheDriverRefusesWhatDoesNotResolve expects for -1 is not raised by this setter, which
        // stores whatever it is given.
        static_cast<Counter*>(self->getBoundObject(interned("test.host.Counter")))->value = v;
    }
    const char* getTypeName() const override { return "uint64 scalar"; }
};

// Unlike CounterGetter, each get makes a new host array and passes it on as a HostValue.
// releaseValue has to destroy exactly that array, or TearDown finds hqLiveArrays above its
// starting count.
class TextGetter final : public xobs::factory::impl::Getter {
public:
    xobs::HostValue get(XOBInterface*) override { return xobs::toHostValue(hqCreateString("counted")); }
    const char* getTypeName() const override { return "XobsFactoryString scalar"; }
    void releaseValue(XOBInterface*, xobs::HostValue v) override { hqDestroyArray(xobs::hostArrayOf(v)); }
    xobs::Enumeration<XOBInterface*> enumerateObjects(XOBInterface*) override { return {}; }
};

class Construct final : public xobs::factory::XobsMethod {
public:
    Construct() : XobsMethod("Counter", 0, "") {}
    void invoke(void*, std::int32_t&, hqArray** results, std::int32_t argc, hqArray* const* args) override {
        auto* counter = new Counter;
        // A Value destroys the array it holds, while args[0] still belongs to the caller, so the
        // Value is given a duplicate. With no argument the counter keeps its initial 0.
        if (argc > 0) counter->value = Value(hqDuplicateArray(args[0])).toUInt64();
        // The new counter is bound to the host object already waiting in results[0]. From here on
        // nothing in this method owns it: CounterInfo::destroyInstance deletes it when the host
        // object ends.
        BindingRegistry::announceForConstructor(counter, interned("test.host.Counter"), results[0], true);
    }
};

class Twice final : public xobs::factory::XobsMethod {
public:
    Twice() : XobsMethod("twice", 0, "") {}
    void invoke(void*, std::int32_t& count, hqArray** results, std::int32_t, hqArray* const* args) override {
        // The object the method is called on arrives as the first argument, not through a separate
        // parameter.
        XOBInterface* self = args[0]->object(0);
        auto* c = static_cast<Counter*>(self->getBoundObject(interned("test.host.Counter")));
        // results can be null, so it is tested before the write. release() hands the array over to
        // the caller; otherwise the temporary Value would destroy it at the end of the statement.
        if (results) results[0] = Value::uint64(2 * c->value).release();
        count = 1;
    }
};

// A plain function with the signature Invoker::invoke expects. It reads no arguments, since "Make"
// is called on the class and has no object to work on.
void invokeMake(xobs::factory::impl::Invoker*, void*, std::int32_t& count, hqArray** results, std::int32_t,
                hqArray* const*) {
    if (results) results[0] = hqCreateString("made");
    count = 1;
}

// The host takes this object through addClass and calls it back: initializeClass when the class is
// first looked up, destroyInstance when a host object ends. Tests keep no pointer to it, which is
// why its counter and switch are static.
class CounterInfo final : public xobs::factory::XobsFactoryClassInfo {
public:
    CounterInfo() : XobsFactoryClassInfo("Counter", "test.host.Counter") {}
    // Counts the attempts at a definition, failed ones included, because it is raised before
    // anything can throw.
    static inline int definitions = 0;
    static inline bool failDefinition = false;

    // The order of the calls is part of what is tested: TheFirstLookUpDefinesTheClassOnceInOrder
    // expects superclass, method, two properties and two methods. Adding or moving a step means
    // changing that list, the block count of 3 and the step count of 6 as well.
    void initializeClass(xobs::XOBClass* definer) override {
        ++definitions;
        definer->addSuperclass(interned("diagram.editor.command.Command"), 1, 0, 1);
        // Method objects come from hostNew and so count in liveHostBlocks, which lets the tests
        // see whether the class releases them. The properties below use plain new and do not
        // appear in that count.
        definer->addMethod(foundation::hostNew<Construct>());
        definer->addProperty(new xobs::factory::impl::PropertyImpl(
            "value", "", 0x800, std::make_unique<CounterGetter>(), std::make_unique<CounterSetter>()));
        // The null setter is what makes "label" read-only: setting it is refused with
        // SetProhibited.
        definer->addProperty(new xobs::factory::impl::PropertyImpl("label", "", 0x800,
                                                                   std::make_unique<TextGetter>(), nullptr));
        definer->addMethod(foundation::hostNew<Twice>());
        // The throw comes after five steps and before the sixth, so a failed definition leaves two
        // method objects and two properties behind for the host to discard.
        if (failDefinition) throw std::runtime_error("definition failed");
        xobs::factory::impl::Invoker invoker;
        invoker.invoke = &invokeMake;
        definer->addMethod(foundation::hostNew<xobs::factory::impl::MethodImpl>("Make", 0x200, "", invoker));
    }
    int reservedQuery1() const override { return 0; }
    void destroyInstance(XOBInterface* host, void* bound) override {
        // The pair is recorded before the delete below. Tests may therefore compare the bound
        // address afterwards but must not read through it.
        ended().emplace_back(host, bound);
        // remove answers true only once per binding, so tying the delete to it frees the counter a
        // single time, and leaves alone an object whose binding has already been removed.
        if (BindingRegistry::remove(bound)) delete static_cast<Counter*>(bound);
    }
    bool reservedQuery3() const override { return true; }
};

class TestPackageInfo final : public xobs::XOBPackageInfo {
public:
    explicit TestPackageInfo(const char* name) : m_name(name) {}
    const char* getName() override { return m_name; }
    const char* getDescription() override { return nullptr; }
    const char* getDetailedDescription() override { return nullptr; }
    xobs::XOBMethodSelector* getMethodSelector() override { return nullptr; }
    void initializePackage(xobs::XOBPackage*) override {}
    bool isDestructible() const override { return true; }
    bool isLocked() const override { return true; }
    const char* getH1Line() const override { return nullptr; }
    const char* getHelpText() const override { return nullptr; }

private:
    // Only the pointer is kept, so the name must outlive this object. registerCounter passes
    // string literals, which do.
    const char* m_name;
};

// Every test is bracketed by a leak check: SetUp notes how many arrays, objects, bindings and
// blocks are alive, and TearDown expects the same numbers. A test must therefore let go of all its
// Values before it returns, which their scope normally does.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the counts are taken, so whatever an earlier test left registered
        // is not part of the starting numbers.
        xobs::testing::resetHost();
        ended().clear();
        CounterInfo::definitions = 0;
        CounterInfo::failDefinition = false;
        m_arrays = hqLiveArrays();
        m_objects = XOBInterface::liveObjects();
        m_bindings = BindingRegistry::size();
        m_blocks = foundation::liveHostBlocks();
    }
    void TearDown() override {
        // Arrays, objects and bindings are compared before the reset, so that the reset cannot
        // hide a leak by clearing them.
        EXPECT_EQ(hqLiveArrays(), m_arrays) << "host arrays leaked";
        EXPECT_EQ(XOBInterface::liveObjects(), m_objects) << "host objects leaked";
        EXPECT_EQ(BindingRegistry::size(), m_bindings) << "bindings leaked";
        xobs::testing::resetHost();
        // Blocks are compared only after the reset, because a defined class rightly holds its
        // method objects until then. After registerCounter and a look-up, three blocks would still
        // be alive before it.
        EXPECT_EQ(foundation::liveHostBlocks(), m_blocks) << "calloc blocks leaked";
    }

    /// Registers package "test.host" with the class "Counter".
    static void registerCounter() {
        // Each level must exist before the next is added, since getPackage finds the parent by its
        // full name. A sub-package is given its short name, "host", and is then found as
        // "test.host". Adding the class does not define it yet; the first look-up does.
        xobs::XOBPackage::addPackage(new TestPackageInfo("test"));
        xobs::XOBPackage::getPackage(interned("test"))->addSubPackage(new TestPackageInfo("host"));
        xobs::XOBPackage::getPackage(interned("test.host"))->addClass(new CounterInfo, 2);
    }

    long m_arrays = 0, m_objects = 0, m_blocks = 0;
    std::size_t m_bindings = 0;
};

// --- host arrays --------------------------------------------------------------------

TEST_F(HostTest, ArraysHaveTheirClassDimensionsAndCount) {
    struct Case {
        const char* what;
        hqArray* array;
        int classId;
        std::vector<std::size_t> dims;
        std::size_t count;
        const char* className;
    };
    // Two rows are easy to get wrong: empty text is 0 by 0, not 1 by 0, and the UTF-16 text has
    // five units of which only the two before the NUL count.
    const Case cases[] = {
        {"text", hqCreateString("abc"), hqCharClass, {1, 3}, 3, "char"},
        {"empty text", hqCreateString(""), hqCharClass, {0, 0}, 0, "char"},
        {"UTF-16 up to NUL", hqCreateString_UTF16(u"ab\0cd"), hqCharClass, {1, 2}, 2, "char"},
        {"int32 matrix", hqCreateNumericMatrix(1, 1, hqInt32Class, 0), hqInt32Class, {1, 1}, 1, "int32"},
        {"double 2x3", hqCreateNumericMatrix(2, 3, hqDoubleClass, 0), hqDoubleClass, {2, 3}, 6, "double"},
        {"struct 1x2", hqCreateStructMatrix(1, 2, {"a"}), hqStructClass, {1, 2}, 2, "struct"},
        {"empty objects", omCreateXOBSEmpty(interned("test.Some")), hqObjectClass, {0, 0}, 0, "test.Some"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.array->classId(), c.classId);
        EXPECT_EQ(c.array->dimensions(), c.dims);
        EXPECT_EQ(c.array->elementCount(), c.count);
        EXPECT_TRUE(hqIsClass(c.array, c.className));
        EXPECT_FALSE(hqIsClass(c.array, "other"));
        // These are raw arrays with no Value to free them. The checks above are EXPECTs, which
        // carry on after a failure, so every array still reaches this line; an ASSERT would leave
        // the rest alive.
        hqDestroyArray(c.array);
    }
}

TEST_F(HostTest, StringsKeepEveryUtf16CodeUnit) {
    // The length is given because the text contains a NUL, at which the constructor would
    // otherwise stop. The six units are a, NUL, b, the two surrogates of U+1F600, and U+00E9.
    const std::u16string text(u"a\0b\U0001F600\u00e9", 6);
    Value v = Value::text(text);
    EXPECT_EQ(xobs::factory::extractString(v.get()), text);
    // Narrow strings are read as UTF-8: the two bytes C3 A9 become one unit.
    EXPECT_EQ(Value(hqCreateString("\xc3\xa9")).toText(), u"\u00e9");
    EXPECT_EQ(hostErrorOf([] { xobs::factory::extractString(Value::number(1).get()); }),
              "VANTIX:class:InvalidStringValue");
}

TEST_F(HostTest, StructuresOwnTheirFieldsAndCopyDeeply) {
    Value s = Value::structure({{"a", Value::number(1)}, {"b", Value::text(u"x")}});
    // Setting an unknown name appends a field, while setting "a" on the next line replaces its
    // value in place, so the order stays a, b, c.
    s.get()->setField(0, "c", Value::logical(true).release());
    s.get()->setField(0, "a", Value::number(2).release());
    EXPECT_EQ(s.get()->fieldNames(), (std::vector<std::string>{"a", "b", "c"}));
    Value copy = s.copy();
    s.get()->setField(0, "a", Value::number(3).release());
    // field() returns an array the structure still owns, so it is duplicated before a Value takes
    // it. The copy was made when "a" was 2, and the later 3 must not show in it.
    EXPECT_EQ(Value(hqDuplicateArray(copy.get()->field(0, "a"))).toNumber(), 2.0);
    EXPECT_EQ(copy.get()->field(0, "missing"), nullptr);
}

TEST_F(HostTest, ArrayElementIsNeverNull) {
    Value number = Value::number(4);
    // An array that holds no objects, an empty one and a null pointer each still yield an object,
    // one with no class name and nothing bound, so callers can query the result without a null
    // test.
    xobs::XOBInterfacePtr unbound = omGetArrayElement(number.get(), 0);
    ASSERT_TRUE(unbound);
    EXPECT_TRUE(unbound->getClassName().empty());
    EXPECT_EQ(unbound->getBoundObject(interned("rz.zero.Model")), nullptr);
    Value none(omCreateXOBSEmpty(interned("test.Some")));
    EXPECT_TRUE(omGetArrayElement(none.get(), 0));
    EXPECT_TRUE(omGetArrayElement(nullptr, 0));
}

TEST_F(HostTest, EnumerationObjectsHoldACopyOfTheirValues) {
    Value values(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
    values.get()->words()[0] = 7;
    Value e(omCreateBuiltinBasedArrayFromUnderlyingArray(interned("qorv.vd.core.EventScope"), values.get()));
    // Changing the source from 7 to 8 after the object is made shows that the object holds its own
    // copy.
    values.get()->words()[0] = 8;
    EXPECT_TRUE(omIsXOBS(e.get()));
    EXPECT_FALSE(omIsXOBS(values.get()));
    EXPECT_TRUE(hqIsClass(e.get(), "qorv.vd.core.EventScope"));
    ASSERT_NE(omGetUnderlyingArray(e.get()), nullptr);
    EXPECT_EQ(omGetUnderlyingArray(e.get())->words()[0], 7u);
    EXPECT_EQ(omGetUnderlyingArray(values.get()), nullptr);
}

/// The enumeration types of the core package, as the framework registers them.
std::vector<const rz::zero::meta::EnumerationType::Impl*> coreEnumerations() {
    std::vector<const rz::zero::meta::EnumerationType::Impl*> out;
    // The lambda calls itself for sub-packages, so it needs a named std::function captured by
    // reference. A package's own types come before those of its sub-packages.
    std::function<void(const rz::zero::meta::Package&)> visit = [&](const rz::zero::meta::Package& p) {
        for (const rz::zero::meta::Type& t : p.getImpl()->getOwnedTypes())
            if (auto* e = dynamic_cast<const rz::zero::meta::EnumerationType::Impl*>(t.getImpl()))
                out.push_back(e);
        for (const rz::zero::meta::Package& sub : p.getImpl()->getSubPackages()) visit(sub);
    };
    visit(MetaPackageQorv_vd::getInstance()->m_root);
    return out;
}

TEST_F(HostTest, TheHostsEnumerationClassesHaveTheCorePackagesLiterals) {
    const auto enumerations = coreEnumerations();
    // Without this check an empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(enumerations.empty());
    for (const auto* e : enumerations) {
        const std::string name = fl::i18n::ustring_to_utf8(e->getQualifiedName());
        std::vector<std::pair<std::u16string, std::int32_t>> shipped;
        for (const xobs::EnumerationLiteral& l : xobs::enumerationLiterals(name))
            shipped.emplace_back(fl::i18n::utf8_to_ustring(l.name), l.value);
        // Vectors are compared, so the literals must agree in order as well as in name and value.
        EXPECT_EQ(shipped, e->literals()) << name;
        xobs::XOBClass* cls = xobs::XOBClass::getClass(interned(name.c_str()), nullptr);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_TRUE(cls->getInfo()->isEnumeration()) << name;
    }
    EXPECT_TRUE(xobs::enumerationLiterals("rz.zero.Model").empty());
    EXPECT_TRUE(xobs::enumerationLiterals("no.such.Enumeration").empty());
}

TEST_F(HostTest, AScriptMakesAnEnumerationObjectOnlyOverALiteralsValue) {
    for (const auto* e : coreEnumerations()) {
        const std::string name = fl::i18n::ustring_to_utf8(e->getQualifiedName());
        // Kept in 64 bits so that high + 1 cannot overflow, even if a literal were INT32_MAX.
        std::int64_t high = INT32_MIN;
        for (const auto& [literal, value] : e->literals()) {
            const Value made = xobs::script::enumeration(name, value);
            EXPECT_TRUE(hqIsClass(made.get(), name.c_str()));
            ASSERT_EQ(made.elementCount(), 1u);
            EXPECT_EQ(static_cast<std::int32_t>(omGetUnderlyingArray(made.get())->words()[0]), value);
            high = std::max<std::int64_t>(high, value);
        }
        // Past the last literal, negative, and past 32 bits with a literal's value
        // in the low 32 bits.
        for (const std::int64_t v : {high + 1, std::int64_t{-1}, (std::int64_t{1} << 32) + 1,
                                     std::int64_t{INT32_MIN}, std::int64_t{INT64_MAX}}) {
            SCOPED_TRACE(name + " " + std::to_string(v));
            // Cleared for each value, because the comparison below expects exactly one reported
            // error.
            matrix::detail::clearReportedErrors();
            const vdtest::Raised r = vdtest::raisedBy([&] { xobs::script::enumeration(name, v); });
            EXPECT_EQ(r.catalog + ":" + r.key, "VANTIX:class:InvalidEnumerationValue");
            EXPECT_EQ(r.arguments,
                      (std::vector<std::u16string>{fl::i18n::utf8_to_ustring(name),
                                                   fl::i18n::utf8_to_ustring(std::to_string(v))}));
            EXPECT_EQ(matrix::detail::reportedErrors(),
                      std::vector<std::string>{"VANTIX:class:InvalidEnumerationValue"});
        }
    }
    // A class that is no enumeration has no literal to name.
    for (const char* name : {"rz.zero.Model", "no.such.Enumeration"})
        EXPECT_EQ(vdtest::raisedKey([&] { xobs::script::enumeration(name, 0); }), "InvalidEnumerationValue")
            << name;
}

// --- host objects and bindings ------------------------------------------------------

TEST_F(HostTest, TheLastArrayHoldingAnObjectEndsItOnce) {
    registerCounter();
    auto* counter = new Counter;
    bool isNew = false;
    Value first(BindingRegistry::announce(counter, interned("test.host.Counter"), isNew));
    EXPECT_TRUE(isNew);
    Value second(BindingRegistry::announce(counter, interned("test.host.Counter"), isNew));
    EXPECT_FALSE(isNew);
    EXPECT_NE(first.get(), second.get()) << "a fresh array each time";
    XOBInterface* host = first.object();
    EXPECT_EQ(second.object(), host);
    EXPECT_EQ(host->getBoundObject(interned("test.host.Counter")), counter);
    EXPECT_EQ(host->getBoundObject(interned("test.host.Other")), nullptr);
    EXPECT_TRUE(BindingRegistry::isBound(counter));

    Driver::release(first);
    EXPECT_TRUE(ended().empty());
    Driver::release(second);
    ASSERT_EQ(ended().size(), 1u);
    // The counter has been deleted by now; only the two addresses are compared.
    EXPECT_EQ(ended()[0], std::make_pair(host, static_cast<void*>(counter)));
    EXPECT_FALSE(BindingRegistry::isBound(counter));
}

TEST_F(HostTest, RemoveAnswersTrueOnce) {
    // The object can live on the stack because "test.Unregistered" has no class information here
    // that would delete it.
    int object = 0;
    bool isNew = false;
    Value v(BindingRegistry::announce(&object, interned("test.Unregistered"), isNew));
    EXPECT_TRUE(BindingRegistry::remove(&object));
    EXPECT_FALSE(BindingRegistry::remove(&object));
    EXPECT_FALSE(BindingRegistry::remove(nullptr));
    // Removing the binding does not end the host object: v still holds it, but it no longer points
    // to anything.
    EXPECT_EQ(v.object()->boundObject(), nullptr);
}

TEST_F(HostTest, AnObjectWhoseClassKeepsItsBindingIsStillForgotten) {
    int object = 0;
    bool isNew = false;
    Value v(BindingRegistry::announce(&object, interned("test.Unregistered"), isNew));
    Driver::release(v);
    // Nobody called remove here, so the registry itself must drop the entry with the last array. A
    // leftover would keep the address of a local variable that is about to go.
    EXPECT_FALSE(BindingRegistry::isBound(&object));
}

TEST_F(HostTest, ANullObjectIsAnnouncedAsAnEmptyArray) {
    // Starts as true so that the check below proves announce writes false, rather than leaving the
    // flag untouched.
    bool isNew = true;
    Value v(BindingRegistry::announce(nullptr, interned("test.Some"), isNew));
    EXPECT_FALSE(isNew);
    EXPECT_EQ(v.elementCount(), 0u);
    EXPECT_TRUE(hqIsClass(v.get(), "test.Some"));
}

TEST_F(HostTest, AnnouncedWithoutStoringAHostObjectOwnsACopy) {
    const std::string original = "a text long enough to live on the heap";
    Value v(BindingRegistry::announceWithoutStoring(
        original, interned("test.Text"),
        &xobs::factory::Marshaler<xobs::factory::DataTypePolicy>::copier<std::string>));
    auto* copy = static_cast<std::string*>(v.object()->getBoundObject(interned("test.Text")));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &original);
    EXPECT_EQ(*copy, original);
    // Checked while v is still alive, so the count is unchanged even though the host object
    // exists.
    EXPECT_EQ(BindingRegistry::size(), m_bindings) << "the registry keeps nothing";
}

// --- class definition ---------------------------------------------------------------

TEST_F(HostTest, TheFirstLookUpDefinesTheClassOnceInOrder) {
    registerCounter();
    xobs::XOBClass* cls = xobs::XOBClass::getClass(interned("test.host.Counter"), nullptr);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(xobs::XOBClass::getClass(interned("test.host.Counter"), nullptr), cls);
    EXPECT_EQ(CounterInfo::definitions, 1);
    using Kind = xobs::XOBClass::DefinitionStep::Kind;
    std::vector<Kind> kinds;
    for (const auto& step : cls->getDefinition()) kinds.push_back(step.kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Superclass, Kind::Method, Kind::Property, Kind::Property,
                                        Kind::Method, Kind::Method}));
    const auto super = cls->getDefinition()[0];
    EXPECT_EQ(super.superclass.str(), "diagram.editor.command.Command");
    EXPECT_EQ(std::vector<int>(super.superclassArguments, super.superclassArguments + 3),
              (std::vector<int>{1, 0, 1}));
    // The three are Construct, Twice and the MethodImpl for "Make".
    EXPECT_EQ(foundation::liveHostBlocks() - m_blocks, 3) << "the class owns its three method objects";
}

TEST_F(HostTest, AFailedDefinitionIsDiscardedAndTriedAgain) {
    registerCounter();
    CounterInfo::failDefinition = true;
    EXPECT_THROW(xobs::XOBClass::getClass(interned("test.host.Counter"), nullptr), std::runtime_error);
    EXPECT_EQ(foundation::liveHostBlocks(), m_blocks) << "what was added is released";
    CounterInfo::failDefinition = false;
    xobs::XOBClass* cls = xobs::XOBClass::getClass(interned("test.host.Counter"), nullptr);
    EXPECT_TRUE(cls->isDefined());
    // Six, not eleven: the five steps of the failed attempt were not kept.
    EXPECT_EQ(cls->getDefinition().size(), 6u);
}

TEST_F(HostTest, TheHostShipsTheClassesPlugInsReferTo) {
    for (const char* name :
         {"qorv.vd.core.ConnectionSpec", "qorv.vd.core.EventScope", "qorv.vd.modelHierarchy.SubsystemParams",
          "qorv.vd.modelHierarchy.ModelBlockParams", "qorv.vd.modelHierarchy.AnonymousBlockParams",
          "qorv.vd.core.BlockSource", "qorv.vd.modelHierarchy.AnonymousBlockNode",
          "diagram.editor.command.ActionOrigin", "diagram.editor.command.Command", "rz.zero.Model",
          "rz.zero.meta.Class", "rz.zero.PrimitiveSequence", "rz.zero.PrimitiveAssociativeCollection",
          "rz.zero.PrimitiveSet", "rz.zero.Sequence", "rz.zero.Map", "rz.zero.Multimap", "rz.zero.Set"}) {
        SCOPED_TRACE(name);
        xobs::XOBClass* cls = xobs::XOBClass::getClass(interned(name), nullptr);
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->getInternedName().str(), name);
        EXPECT_EQ(cls->getPackage(), nullptr);
    }
    EXPECT_TRUE(
        xobs::XOBClass::getClass(interned("qorv.vd.core.EventScope"), nullptr)->getInfo()->isEnumeration());
    EXPECT_EQ(xobs::XOBPackage::getPackage(interned("qorv.vd")), nullptr) << "shipped classes add no package";
}

// --- the script driver --------------------------------------------------------------

TEST_F(HostTest, TheDriverRunsAScriptsStatements) {
    registerCounter();
    Value c = Driver::construct("test.host.Counter", {});
    ASSERT_EQ(c.elementCount(), 1u);
    EXPECT_EQ(Driver::get(c, "value").toUInt64(), 0u);
    Driver::set(c, "value", Value::number(21));
    EXPECT_EQ(Driver::get(c, "value").toUInt64(), 21u);
    EXPECT_EQ(Driver::get(c, "label").toText(), u"counted");
    auto twice = Driver::call(c, "twice");
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].toUInt64(), 42u);
    EXPECT_EQ(Driver::callStatic("test.host.Counter", "Make")[0].toText(), u"made");
    // With zero results requested, the call still runs but hands back an empty list.
    EXPECT_TRUE(Driver::callStatic("test.host.Counter", "Make", {}, 0).empty());

    Value d = Driver::construct("test.host.Counter", {Value::int32(5)});
    EXPECT_EQ(Driver::get(d, "value").toUInt64(), 5u);
    // Released by hand so that both ends are recorded before the count below; at the end of the
    // scope it would be too late to check.
    Driver::release(c);
    Driver::release(d);
    EXPECT_EQ(ended().size(), 2u);
}

TEST_F(HostTest, TheDriverRefusesWhatDoesNotResolve) {
    registerCounter();
    Value c = Driver::construct("test.host.Counter");
    struct Case {
        const char* what;
        std::function<void()> statement;
        const char* error;
    };
    const Case cases[] = {
        {"unknown class", [] { Driver::construct("test.host.Nothing"); }, "VANTIX:class:UndefinedClass"},
        {"unknown property", [&] { Driver::get(c, "nothing"); }, "VANTIX:class:NoSuchProperty"},
        {"read-only property", [&] { Driver::set(c, "label", Value::text(u"x")); },
         "VANTIX:class:SetProhibited"},
        {"unknown method", [&] { Driver::call(c, "nothing"); }, "VANTIX:class:NoSuchMethod"},
        {"static method on an object", [&] { Driver::call(c, "Make"); }, "VANTIX:class:NoSuchMethod"},
        {"not an object", [] { Driver::get(Value::number(1), "value"); }, "VANTIX:class:InvalidHandle"},
        {"negative count", [&] { Driver::set(c, "value", Value::number(-1)); },
         "VANTIX:class:InvalidNumericValue"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        matrix::detail::clearReportedErrors();
        // The statement runs inside hostErrorOf, so this line must come before the reported errors
        // are read. Each refusal has to be both thrown and reported, once.
        EXPECT_EQ(hostErrorOf(k.statement), k.error);
        EXPECT_EQ(matrix::detail::reportedErrors(), std::vector<std::string>{k.error});
    }
}

}  // namespace
