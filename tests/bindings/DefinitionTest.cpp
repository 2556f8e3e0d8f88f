// The definition of every scripting class, as the host records it: superclass,
// constructor, property records with their adapters, createIntoCommands for the
// composite, StaticMetaClass.
#include "ScriptFixture.hpp"

#include "diagram/editor/command/Command.hpp"
#include "host/xobs/Method.hpp"

#include <map>
#include <optional>

namespace bindings_test {
namespace {

using Step = xobs::XOBClass::DefinitionStep;
using Types = std::vector<std::optional<std::string>>;

// One expected property: its name, the type name its getter reports, and whether it has a setter
// at all. The defaulted comparison lets a whole vector of records be compared at once, order
// included.
struct Record {
    std::string name;
    std::string typeName;
    bool settable;
    friend bool operator==(const Record&, const Record&) = default;
};

// These strings must match the adapters' getTypeName() exactly. The type kUuids names is used for
// collections of UUIDs, and no record that carries it is settable.
const char* const kUint = "uint64 scalar";
const char* const kLogical = "logical scalar";
const char* const kText = "XobsFactoryString scalar";
const char* const kUuids = "rz.zero.PrimitiveSet";

/// The property records of every class, in definition order.
const std::map<std::string, std::vector<Record>> kRecords = {
    {"AutoGroup", {{"numGroups", kUint, true}, {"parent", kText, true}, {"nodes", kUuids, false}}},
    {"BindEvent", {{"event", kText, true}, {"nodes", kUuids, false}}},
    {"ChangeConnectionSpec", {{"spec", "qorv.vd.core.ConnectionSpec", true}, {"edges", kUuids, false}}},
    {"ChangeTrigger", {{"node", kText, true}, {"trigger", kText, true}}},
    {"CollapseGroup", {{"group", kText, true}}},
    {"CompositeCommand", {{"commands", "rz.zero.Set", false}}},
    {"ConfigureModel", {}},
    {"CreateEvent", {{"scope", "qorv.vd.core.EventScope", true}}},
    {"CreateGroup", {{"parent", kText, true}, {"nodes", kUuids, false}}},
    {"CreatePrototype",
     {{"parent", kText, true}, {"params", "qorv.vd.modelHierarchy.SubsystemParams", true}}},
    {"DeleteEvents", {{"events", kUuids, false}}},
    {"DeleteGroup", {{"groups", kUuids, false}}},
    {"DeletePrototype", {{"node", kText, true}}},
    {"ExpandGroup", {{"group", kText, true}}},
    {"LayoutGraph", {{"graphs", kUuids, false}}},
    {"RelocateNodes", {{"parent", kText, true}, {"nodes", kUuids, false}}},
    {"RenameEvent", {{"event", kText, true}, {"name", kText, true}}},
    {"RenameGroup", {{"group", kText, true}, {"name", kText, true}}},
    {"ReorderNodes",
     {{"target", kText, true},
      {"before", kLogical, true},
      {"into", kLogical, true},
      {"nodes", kUuids, false}}},
    {"UnbindEvent", {{"event", kText, true}, {"nodes", kUuids, false}}},
    {"UpdateAnonymousBlock",
     {{"node", kText, true}, {"params", "qorv.vd.modelHierarchy.AnonymousBlockParams", true}}},
    {"UpdateEventScope", {{"scope", "qorv.vd.core.EventScope", true}, {"events", kUuids, false}}},
    {"UpdateModelBlock",
     {{"node", kText, true}, {"params", "qorv.vd.modelHierarchy.ModelBlockParams", true}}},
    {"UpdatePrototype", {{"node", kText, true}, {"params", "qorv.vd.modelHierarchy.SubsystemParams", true}}},
    {"UpdateSubsystemBlock",
     {{"node", kText, true}, {"params", "qorv.vd.modelHierarchy.SubsystemParams", true}}},
    {"Unknown", {}},
};

// The cast is to a reference, so a step whose method is of another type throws std::bad_cast and
// fails the test instead of yielding null. Use it only on steps that carry a method.
const xobs::factory::XobsMethod& asMethod(const Step& s) {
    return dynamic_cast<const xobs::factory::XobsMethod&>(*s.method);
}

// Walks the registered classes and compares each definition step by step with kRecords. A
// registered class that is absent from the table makes at() throw, so a new class needs an entry
// even when it has no properties.
TEST_F(ScriptTest, EveryClassIsDefinedInTheOrderOfItsTable) {
    std::size_t records = 0, setters = 0;
    for (const std::string& dotted : allClasses()) {
        SCOPED_TRACE(dotted);
        const std::string name = shortName(dotted);
        const std::vector<Step> steps = classNamed(dotted)->getDefinition();
        const bool composite = name == "CompositeCommand";
        const std::vector<Record>& expected = kRecords.at(name);
        // Three steps are common to all classes: superclass, constructor and StaticMetaClass.
        // AutoGroup with three records has 6 steps, ConfigureModel with none has 3, and
        // CompositeCommand has 3 + 1 + 1 = 5. This must be an ASSERT because the code below
        // indexes into steps.
        ASSERT_EQ(steps.size(), 3 + expected.size() + (composite ? 1 : 0));

        // The base command's scripting class as superclass.
        ASSERT_EQ(steps[0].kind, Step::Kind::Superclass);
        EXPECT_EQ(steps[0].superclass.str(), "diagram.editor.command.Command");
        // The three argument words are copied into a vector so that they are compared by value and
        // printed in full on a mismatch.
        EXPECT_EQ(std::vector<int>(steps[0].superclassArguments, steps[0].superclassArguments + 3),
                  (std::vector<int>{1, 0, 1}));

        // The constructor.
        ASSERT_EQ(steps[1].kind, Step::Kind::Method);
        // The constructor carries the short class name, while its result type further down is the
        // full dotted name.
        const auto& constructor = asMethod(steps[1]);
        EXPECT_STREQ(constructor.getName(), name.c_str());
        EXPECT_STREQ(constructor.getDescription(), "");
        EXPECT_EQ(constructor.attributeWord(), 0u);
        const auto& signature = *constructor.getMethodSignature();
        EXPECT_EQ(signature.argumentNames(), "model opt_init opt_uuid");
        EXPECT_EQ(signature.resultType(), dotted);
        EXPECT_EQ(signature.argumentTypes(), (Types{"rz.zero.Model", "any", "any"}));
        // The optional count covers the two trailing arguments, opt_init and opt_uuid; the model
        // has to be given.
        EXPECT_EQ(signature.optionalArgumentCount(), 2);

        // The property records, single values first.
        std::vector<Record> actual;
        // Steps 0 and 1 are superclass and constructor, so records start at index 2. For AutoGroup
        // they take indices 2 to 4.
        for (std::size_t i = 2; i < 2 + expected.size(); ++i) {
            ASSERT_EQ(steps[i].kind, Step::Kind::Property);
            const xobs::XOBPropInfo& p = *steps[i].property;
            ASSERT_NE(p.getGetter(), nullptr);
            // A collection has a getter only. Where a setter exists it must name the same type as
            // the getter, so a script can write back what it read.
            if (p.getSetter()) {
                EXPECT_STREQ(p.getSetter()->getTypeName(), p.getGetter()->getTypeName());
            }
            // 0x800 is bit 11 alone. The flags are not reachable through XOBPropInfo here, hence
            // the cast to the implementation base.
            EXPECT_EQ(dynamic_cast<const xobs::factory::impl::PropertyImplBase&>(p).flags(), 0x800u);
            EXPECT_EQ(p.isReadOnly(), p.getSetter() == nullptr);
            actual.push_back({p.getName(), p.getGetter()->getTypeName(), p.getSetter() != nullptr});
            // The comparison adds 1 for a property with a setter and 0 otherwise, feeding the
            // total checked after the loop.
            setters += p.getSetter() != nullptr;
        }
        EXPECT_EQ(actual, expected);
        records += actual.size();

        // Index of the first step after the records. CompositeCommand has one record, so
        // createIntoCommands is at 3 and the increment leaves 4 for StaticMetaClass; in other
        // classes StaticMetaClass comes directly here.
        std::size_t next = 2 + expected.size();
        if (composite) {
            const auto& create = asMethod(steps[next++]);
            EXPECT_STREQ(create.getName(), "createIntoCommands");
            EXPECT_EQ(create.attributeWord(), 0u);
            const auto& s = *create.getMethodSignature();
            EXPECT_EQ(s.argumentNames(), "");
            EXPECT_EQ(s.resultType(), "diagram.editor.command.Command");
            // The types begin with the class itself as the receiver, and the two that follow are
            // the optional ones. The argument names stay empty even though three types are
            // recorded.
            EXPECT_EQ(s.argumentTypes(), (Types{dotted, "any", "char"}));
            EXPECT_EQ(s.optionalArgumentCount(), 2);
        }
        const auto& meta = asMethod(steps[next]);
        EXPECT_STREQ(meta.getName(), "StaticMetaClass");
        // 0x208 sets bits 3 and 9, unlike the attribute word 0 of the constructor and of
        // createIntoCommands.
        EXPECT_EQ(meta.attributeWord(), 0x208u);
        EXPECT_TRUE(meta.isStatic());
        const auto& s = *meta.getMethodSignature();
        EXPECT_EQ(s.argumentNames(), "");
        EXPECT_EQ(s.resultType(), "rz.zero.meta.Class");
        // The list holds one entry without a type, which differs from an empty list. In the same
        // way the optional count below is absent, not zero.
        EXPECT_EQ(s.argumentTypes(), (Types{std::nullopt}));
        EXPECT_FALSE(s.optionalArgumentCount().has_value());

        EXPECT_EQ(classNamed(dotted)->findMethod("destroy"), nullptr);
    }
    // The loop sees only registered classes, so these totals catch a class with properties that
    // dropped out of the registration. Of the 43 records 12 are collections without a setter,
    // which leaves 31. Adjust both numbers when kRecords changes.
    EXPECT_EQ(records, 43u);
    EXPECT_EQ(setters, 31u);
}

// Checks the queries first on a real property, whose flags are 0x800, and then on properties built
// here with chosen flags.
TEST_F(ScriptTest, PropertyRecordsAnswerTheirFlagQueriesFromTheFlags) {
    const xobs::XOBPropInfo& p = *classNamed("qorv.vd.command.AutoGroup")->findProperty("numGroups");
    // The query for bit 11 is inverted: it answers true when the bit is clear. With 0x800 it is
    // therefore false like the other fifteen, whose bits are not set.
    const bool flags[] = {p.flagBit0(),  p.flagBit1(),  p.flagBit2(),  p.flagBit3(),
                          p.flagBit4(),  p.flagBit5(),  p.flagBit6(),  p.flagBit7(),
                          p.flagBit8(),  p.flagBit9(),  p.flagBit10(), p.flagBit11Clear(),
                          p.flagBit12(), p.flagBit13(), p.flagBit14(), p.flagBit15()};
    for (bool f : flags) EXPECT_FALSE(f);
    EXPECT_EQ(p.getGetAccess(), 0);
    EXPECT_EQ(p.getSetAccess(), 0);
    EXPECT_EQ(p.getExtendedGetAccess().access, 0);
    EXPECT_STREQ(p.reservedText(), "");
    EXPECT_EQ(p.reservedQuery(), 0);
    EXPECT_FALSE(p.hasInternalDefault());
    EXPECT_FALSE(p.isNeverAmbiguous());
    EXPECT_EQ(p.getPartialMatchPriority(), 1.0);
    EXPECT_TRUE(p.isDestructible());

    // Each access bit and flag bit where the record reads it.
    struct Row {
        std::uint32_t flags;
        int get, set;
    };
    // Bits 20 to 22 decide the get access and bits 23 to 25 the set access, independently of each
    // other. 3u << 21 sets bits 21 and 22 together and still gives 1, so bit 21 takes precedence
    // over bit 22.
    for (const Row& r : {Row{1u << 21, 1, 0}, Row{1u << 22, 2, 0}, Row{1u << 20, 5, 0}, Row{3u << 21, 1, 0},
                         Row{1u << 24, 0, 1}, Row{1u << 25, 0, 2}, Row{1u << 23, 0, 5}}) {
        // Null adapters are enough because these queries are answered from the flags and the texts
        // alone. The second argument is what reservedText() returns.
        xobs::factory::impl::PropertyImpl q("q", "d", r.flags, nullptr, nullptr);
        EXPECT_EQ(q.getGetAccess(), r.get) << r.flags;
        EXPECT_EQ(q.getSetAccess(), r.set) << r.flags;
        EXPECT_TRUE(q.flagBit11Clear());
        EXPECT_STREQ(q.reservedText(), "d");
    }
    // With the low sixteen bits all set the plain queries turn true, and the inverted one for bit
    // 11 turns false.
    xobs::factory::impl::PropertyImpl all("q", "", 0xFFFFu, nullptr, nullptr);
    EXPECT_TRUE(all.flagBit0() && all.flagBit6() && all.flagBit10() && all.flagBit15());
    EXPECT_FALSE(all.flagBit11Clear());
}

// The superclass name is taken from the base command's metaclass while the class is being defined.
// The name must be blanked before classNamed(), which is the call that defines ConfigureModel on
// this test's fresh host.
TEST_F(ScriptTest, ABaseCommandWithoutScriptingNameGivesTheEmptySuperclassName) {
    rz::zero::meta::Class::Impl* base = diagram::editor::command::Command::metaClass().getImpl();
    // Copied into strings of their own, so the old names outlast the setNames() call that replaces
    // them.
    const std::string scoped = base->getScopedName(), dotted = base->getScriptingClassName(),
                      third = base->getThirdName();
    base->setNames(scoped, "", third);
    xobs::XOBClass* cls = classNamed("qorv.vd.command.ConfigureModel");
    // Restored before anything is checked, so a failed expectation cannot leave the base command
    // without its name for later tests. The definition read afterwards still shows the empty name,
    // because it was recorded earlier.
    base->setNames(scoped, dotted, third);
    const Step superclass = cls->getDefinition().at(0);
    EXPECT_EQ(superclass.kind, Step::Kind::Superclass);
    EXPECT_TRUE(superclass.superclass.empty());
}

}  // namespace
}  // namespace bindings_test
