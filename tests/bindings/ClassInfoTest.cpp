// The class information of every scripting class: its names, every fixed answer
// of the host's table, the method objects' attribute queries, and the release of
// a binding when a host object dies.
#include "ScriptFixture.hpp"

#include <functional>

namespace bindings_test {
namespace {

using xobs::XOBClassInfo;

// Walks the class list in order: 26 names, the first and last pinned, so a class added, dropped or
// moved at either end shows here. For each dotted name the short form is expected from getName()
// alone, while the qualified and the full name are both the whole dotted text.
TEST_F(ScriptTest, EveryClassInformationHasItsNames) {
    const std::vector<std::string> classes = allClasses();
    ASSERT_EQ(classes.size(), 26u);
    EXPECT_EQ(classes.front(), "qorv.vd.command.AutoGroup");
    EXPECT_EQ(classes.back(), "qorv.vd.command.test.Unknown");
    for (const std::string& dotted : classes) {
        SCOPED_TRACE(dotted);
        const XOBClassInfo* info = classNamed(dotted)->getInfo();
        EXPECT_EQ(info->getName(), shortName(dotted));
        EXPECT_EQ(info->getQualifiedName(), dotted);
        EXPECT_EQ(info->getFullName(), dotted);
    }
}

// One table is asked of every class, so a class whose answer differs from the others' fails by its
// own name and operation. A deliberate change of an answer needs the row here changed with it.
TEST_F(ScriptTest, EveryClassInformationGivesTheTablesFixedAnswers) {
    struct Answer {
        const char* operation;
        // Returning long lets one column hold flags and numeric answers alike: a bool comes out as
        // 0 or 1.
        std::function<long(XOBClassInfo&)> ask;
        long expected;
    };
    // The lambdas capture nothing and get the class information as a parameter, so the table is
    // built once and reused in the loop below. getModule gives a pointer, so its row compares with
    // nullptr first; the expected 0 means that there is no module.
    const Answer answers[] = {
        {"getAccess", [](XOBClassInfo& i) { return i.getAccess(); }, 0},
        {"first unnamed query", [](XOBClassInfo& i) { return i.reservedQuery1(); }, 0},
        {"second unnamed query", [](XOBClassInfo& i) { return i.reservedQuery2(); }, 1},
        {"isHidden", [](XOBClassInfo& i) { return i.isHidden(); }, 1},
        {"isCompatibleInexactProperties", [](XOBClassInfo& i) { return i.isCompatibleInexactProperties(); },
         0},
        {"isFullNameDisplayed", [](XOBClassInfo& i) { return i.isFullNameDisplayed(); }, 0},
        {"third unnamed query", [](XOBClassInfo& i) { return i.reservedQuery3(); }, 1},
        {"isHandleCompatible", [](XOBClassInfo& i) { return i.isHandleCompatible(); }, 0},
        {"isEnumeration", [](XOBClassInfo& i) { return i.isEnumeration(); }, 0},
        {"getConnectAccess", [](XOBClassInfo& i) { return i.getConnectAccess(); }, 0},
        {"getConnectivity", [](XOBClassInfo& i) { return i.getConnectivity(); }, 0},
        {"areChildrenSaved", [](XOBClassInfo& i) { return i.areChildrenSaved(); }, 1},
        {"isAbstract", [](XOBClassInfo& i) { return i.isAbstract(); }, 0},
        {"useClassDefaultsOnLoad", [](XOBClassInfo& i) { return i.useClassDefaultsOnLoad(); }, 0},
        {"isSealed", [](XOBClassInfo& i) { return i.isSealed(); }, 0},
        {"isPropertyTruncationAllowed", [](XOBClassInfo& i) { return i.isPropertyTruncationAllowed(); }, 0},
        {"isConstructedOnLoad", [](XOBClassInfo& i) { return i.isConstructedOnLoad(); }, 1},
        {"arePropertiesCaseInsensitive", [](XOBClassInfo& i) { return i.arePropertiesCaseInsensitive(); }, 0},
        {"isInstanceLeaf", [](XOBClassInfo& i) { return i.isInstanceLeaf(); }, 1},
        {"isDestructible", [](XOBClassInfo& i) { return i.isDestructible(); }, 1},
        {"isLocked", [](XOBClassInfo& i) { return i.isLocked(); }, 1},
        {"getModule", [](XOBClassInfo& i) { return i.getModule() != nullptr; }, 0},
        {"areClassFunctionsAllowed", [](XOBClassInfo& i) { return i.areClassFunctionsAllowed(); }, 0},
        {"areExtensionMethodsAllowed", [](XOBClassInfo& i) { return i.areExtensionMethodsAllowed(); }, 0},
        {"usesRootRecords", [](XOBClassInfo& i) { return i.usesRootRecords(); }, 0},
        {"doEventsHaveSeparateNamespace", [](XOBClassInfo& i) { return i.doEventsHaveSeparateNamespace(); },
         0},
        {"doesInexactPropertyNameIssueWarning",
         [](XOBClassInfo& i) { return i.doesInexactPropertyNameIssueWarning(); }, 0},
        {"usesCustomChildrenList", [](XOBClassInfo& i) { return i.usesCustomChildrenList(); }, 0},
        {"getArrayNature", [](XOBClassInfo& i) { return i.getArrayNature(); }, 0},
        {"allowInstanceUpdates", [](XOBClassInfo& i) { return i.allowInstanceUpdates(); }, 0},
        {"isIDConsistent", [](XOBClassInfo& i) { return i.isIDConsistent(); }, 0},
    };
    for (const std::string& dotted : allClasses()) {
        // A non-const reference is needed because the table's functions take XOBClassInfo&.
        XOBClassInfo& info = *classNamed(dotted)->getInfo();
        for (const Answer& a : answers) EXPECT_EQ(a.ask(info), a.expected) << dotted << " " << a.operation;
        // The operations that answer nothing leave the class as it was.
        info.updateInstance(nullptr);
        // There is no result to compare, so the name is read again afterwards as a sign that the
        // class information is still intact.
        info.classIsAbstract();
        EXPECT_EQ(info.getName(), shortName(dotted));
    }
}

// Builds one method object per attribute word and compares each query with the row. Most synthetic
// words set a single bit, so a query that reads the wrong bit fails in a row of its own.
TEST_F(ScriptTest, MethodAttributeQueriesReadTheirBits) {
    // The words in use (0 and 0x208, from a definition) and synthetic words
    // through a method object of the factory.
    struct Row {
        std::uint32_t word;
        // Locked and visible are inverted bits: they are true for word 0 and turn false when 0x001
        // or 0x002 is set. The other flags are false until their bit is set.
        bool locked, visible, sealed, isStatic, abstract, destructible, overrides;
        // Access comes from the three bits 0x1C0 taken together, not from single flags. Shifted
        // down by six, 0x040 is 1 and gives 5, 0x100 is 4 and gives 2, 0x140 is 5 and also gives
        // 2, 0x1C0 is 7 and gives 1, and 0 gives 0.
        int access;
    };
    // The row 0x208 is 0x200 plus 0x008 and answers both static and overriding. The row 0x1000
    // answers just like word 0, so that mark must not leak into any of these queries.
    const Row rows[] = {
        {0x000, true, true, false, false, false, false, false, 0},
        {0x208, true, true, false, true, false, false, true, 0},
        {0x001, false, true, false, false, false, false, false, 0},
        {0x002, true, false, false, false, false, false, false, 0},
        {0x004, true, true, true, false, false, false, false, 0},
        {0x010, true, true, false, false, true, false, false, 0},
        {0x020, true, true, false, false, false, true, false, 0},
        {0x040, true, true, false, false, false, false, false, 5},
        {0x100, true, true, false, false, false, false, false, 2},
        {0x1C0, true, true, false, false, false, false, false, 1},
        {0x140, true, true, false, false, false, false, false, 2},
        {0x1000, true, true, false, false, false, false, false, 0},
    };
    // A concrete method whose invoke does nothing. It is never called here; the class exists so
    // that an arbitrary word can be handed to the base constructor.
    struct Probe final : xobs::factory::XobsMethod {
        explicit Probe(std::uint32_t w) : XobsMethod("probe", w, "") {}
        void invoke(void*, std::int32_t&, hqArray**, std::int32_t, hqArray* const*) override {}
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        std::unique_ptr<Probe> m(foundation::hostNew<Probe>(r.word));
        EXPECT_EQ(m->isLocked(), r.locked);
        EXPECT_EQ(m->isVisible(), r.visible);
        EXPECT_EQ(m->isSealed(), r.sealed);
        EXPECT_EQ(m->isStatic(), r.isStatic);
        EXPECT_EQ(m->isAbstract(), r.abstract);
        EXPECT_EQ(m->isDestructible(), r.destructible);
        EXPECT_EQ(m->doesMethodOverrideAllSignatures(), r.overrides);
        EXPECT_EQ(m->getMemberAccess(), r.access);
        // The extended access must carry the same number as the plain query, so both have to
        // decode the word alike.
        EXPECT_EQ(m->getExtendedAccess().access, r.access);
        // These four answers do not depend on the word: they are the same for all twelve rows.
        EXPECT_TRUE(m->isLookupScope());
        EXPECT_TRUE(m->isFirstArgDispatch());
        EXPECT_FALSE(m->isExplicit());
        EXPECT_EQ(m->getDetailedDescription(), nullptr);
    }
    // A method with a callback that is not marked 0x1000 becomes static.
    xobs::factory::impl::Invoker none;
    // The invoker is empty, yet this constructor still counts as the one with a callback, so the
    // word is adjusted at construction and not when the method is called.
    std::unique_ptr<xobs::factory::impl::MethodImpl> plain(
        foundation::hostNew<xobs::factory::impl::MethodImpl>("m", 0x200u, "", none));
    std::unique_ptr<xobs::factory::impl::MethodImpl> marked(
        foundation::hostNew<xobs::factory::impl::MethodImpl>("m", 0x1000u, "", none));
    // 0x200 gains the static bit 0x008 and becomes 0x208, while 0x1000 is kept exactly as given.
    EXPECT_EQ(plain->attributeWord(), 0x208u);
    EXPECT_EQ(marked->attributeWord(), 0x1000u);
}

// Adds nothing to the fixture; it gives the release tests a suite name of their own.
class DestroyInstanceTest : public ScriptTest {};

// Follows one reference count through the calls: it stays at bound for pointers that were never
// bound, falls to bound - 1 at the first real release, and stays there for a repeated release and
// for the end of the host object.
TEST_F(DestroyInstanceTest, ReleasesOnlyWhatABindingHeld) {
    Value command = Driver::construct("qorv.vd.command.AutoGroup", withModel());
    rz::zero::ModelElement::Impl* element = boundElement(command);
    ASSERT_NE(element, nullptr);
    // This handle is taken before the count is read, so bound includes it. It also keeps the
    // element alive for the counts read after the binding is gone.
    const rz::zero::ModelElement keep(element);
    const std::int32_t bound = element->refCount();
    XOBClassInfo* info = classNamed("qorv.vd.command.AutoGroup")->getInfo();

    // The address of a local variable stands for a pointer that no binding knows. It must be
    // looked up by address and not followed, since no element lies behind it.
    int unknown = 0;
    info->destroyInstance(nullptr, &unknown);
    info->destroyInstance(nullptr, nullptr);
    EXPECT_EQ(element->refCount(), bound) << "an unknown or null object releases nothing";

    info->destroyInstance(command.object(), element);
    EXPECT_EQ(element->refCount(), bound - 1) << "the binding's reference is given back";
    EXPECT_FALSE(BindingRegistry::isBound(element));
    // The same pointer again: the first call removed the binding, so this one has nothing to give
    // back. A second decrement would take a reference that belongs to the model or to keep.
    info->destroyInstance(command.object(), element);
    EXPECT_EQ(element->refCount(), bound - 1) << "and only once";

    Driver::release(command);
    EXPECT_EQ(element->refCount(), bound - 1) << "the host object's end finds no binding left";
}

// The release hangs on the last variable of a host object, not on the first one to go. With two
// variables the count reads bound after the first release and bound - 1 after the second.
TEST_F(DestroyInstanceTest, TheHostObjectsEndGivesTheElementBack) {
    Value command = Driver::construct("qorv.vd.command.test.Unknown", withModel());
    const rz::zero::ModelElement keep(boundElement(command));
    const std::int32_t bound = keep.getImpl()->refCount();
    // Copying the Value shares the host object; no second binding or element reference comes from
    // it.
    Value alias = command;
    Driver::release(command);
    EXPECT_EQ(keep.getImpl()->refCount(), bound) << "another variable still holds the object";
    Driver::release(alias);
    EXPECT_EQ(keep.getImpl()->refCount(), bound - 1);
}

}  // namespace
}  // namespace bindings_test
