// The registered schema of qorv.vd.command after the first build, compared
// with the published schema written out in ExpectedSchema.hpp.
#include "ExpectedSchema.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/SchemaHandles.gen.hpp"
#include "support/Text.hpp"

#include <gtest/gtest.h>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace rz::zero;
using namespace rz::zero::meta;

namespace {

// Reads through the implementation pointer without a check, so the handle passed in must not be
// empty.
std::string uuidText(const ModelElement& e) { return boost::uuids::to_string(e.getImpl()->getUuid()); }
// Widens char by char with no decoding, which is right only for ASCII text such as the class names
// and dotted names passed here.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
using vdtest::narrow;

/// Records the order in which the build creates elements in the registry model.
struct CreationLog : ModelListener {
    // Uncounted addresses, used only as identities to look up a position; they keep no element
    // alive.
    std::vector<const ModelElement::Impl*> order;
    void created(ModelElement::Impl& e) override { order.push_back(&e); }
};

/// The singleton's handles, in entry order.
std::vector<ModelElement> handleTable(const MetaPackageQorvCommands& mp) {
    std::vector<ModelElement> entries;
    // The table holds member pointers of different handle types, hence the generic pack. The comma
    // fold runs left to right, so the index in the vector equals the position in the table. Each
    // handle is stored as a plain ModelElement, and the tests turn it back with Class(...),
    // Property(...) and so on.
    std::apply([&](auto... member) { (entries.push_back(mp.*member), ...); }, schema::kHandleTable);
    return entries;
}

const expected::ExpectedClass& expectedClass(const char* name) {
    for (const auto& c : expected::kExpectedClasses)
        if (std::string(c.name) == name) return c;
    // An unknown name is a mistake in the expected tables. Throwing makes the running test fail,
    // where there would be no valid reference to return.
    throw std::logic_error(std::string("no expected class ") + name);
}

// The pointers refer into the expected table and keep its order, which callers compare with the
// index order of the built properties.
std::vector<const expected::ExpectedProperty*> expectedPropertiesOf(const char* className) {
    std::vector<const expected::ExpectedProperty*> out;
    for (const auto& p : expected::kExpectedProperties)
        if (std::string(p.className) == className) out.push_back(&p);
    return out;
}

// Put together from the expected tables and not taken from MetaPackageQorvCommands, so a wrong URI
// in the built package cannot also change the expectation.
std::u16string rootUri() { return std::u16string(expected::kSchemaHost) + expected::kRootPath; }

}  // namespace

// Needs a process in which the schema is not built yet: the listener has to be attached before the
// first getInstance(), or the log stays empty and the created entries are not found in it.
TEST(Schema, HandleTableIsFilledInEntryOrder) {
    CreationLog log;
    MetaRegistry::getInstance()->getModel().getImpl()->addListener(&log);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry::getInstance()->getModel().getImpl()->removeListener(&log);

    auto entries = handleTable(*mp);
    // 75 is the root, 4 packages, 26 classes, 43 properties and the one primitive type.
    ASSERT_EQ(entries.size(), 75u);
    std::map<const ModelElement::Impl*, std::size_t> position;
    for (std::size_t i = 0; i < log.order.size(); ++i) position.emplace(log.order[i], i);
    // Holds the position of the previous entry plus one, so that 0 can mean "none yet" and an
    // element at position 0 still passes. Positions 0, 1, 3 give 1, 2, 4; a following entry at
    // position 2 gives 3, which is not greater than 4 and fails. Gaps are accepted, since the
    // listener hears every creation in the registry model.
    std::size_t last = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_NE(entries[i].getImpl(), nullptr) << "entry " << i;
        if (i == expected::kUInteger64Entry) {  // the primitive type is looked up, not created
            EXPECT_EQ(position.count(entries[i].getImpl()), 0u);
            continue;
        }
        ASSERT_EQ(position.count(entries[i].getImpl()), 1u)
            << "entry " << i << " was not created by the build";
        EXPECT_GT(position[entries[i].getImpl()] + 1, last) << "entry " << i << " created out of order";
        last = position[entries[i].getImpl()] + 1;
    }
    EXPECT_EQ(MetaPackageQorvCommands::getInstance(), mp);
}

TEST(Schema, EveryEntryHoldsItsPublishedObject) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    auto entries = handleTable(*mp);
    ASSERT_EQ(entries.size(), 75u);
    // Each expected row reports its entry here. No entry reported twice and 75 reported in the end
    // together mean that the expected tables cover the whole handle table, with nothing left
    // unchecked.
    std::set<std::size_t> seen;
    auto see = [&](std::size_t entry) {
        EXPECT_TRUE(seen.insert(entry).second) << "entry " << entry << " twice";
    };

    EXPECT_EQ(entries[0], mp->m_root);
    see(0);
    for (const auto& p : expected::kExpectedPackages) {
        SCOPED_TRACE(narrow(p.name));
        EXPECT_EQ(Package(entries[p.entry]).getImpl()->getName(), p.name);
        see(p.entry);
    }
    for (const auto& c : expected::kExpectedClasses) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uuidText(entries[c.entry]), c.uuid);
        EXPECT_EQ(Class(entries[c.entry]).getImpl()->getName(), u16(c.name));
        see(c.entry);
    }
    for (const auto& p : expected::kExpectedProperties) {
        SCOPED_TRACE(p.uuid);
        EXPECT_EQ(uuidText(entries[p.entry]), p.uuid);
        EXPECT_EQ(Property(entries[p.entry]).getImpl()->getName(), p.name);
        see(p.entry);
    }
    EXPECT_EQ(PrimitiveType(entries[expected::kUInteger64Entry]),
              MetaRegistry::getInstance()->getPrimitiveType(u"UInteger64"));
    see(expected::kUInteger64Entry);
    EXPECT_EQ(seen.size(), 75u);
    // Each class's properties follow it directly, in index order.
    for (const auto& c : expected::kExpectedClasses) {
        // A class at entry 5 with two properties must have them at entries 6 and 7. The counter
        // moves on even after a mismatch, so one misplaced property does not make the ones behind
        // it fail too.
        std::size_t next = c.entry + 1;
        for (const auto* p : expectedPropertiesOf(c.name)) EXPECT_EQ(p->entry, next++) << c.name;
    }
}

TEST(Schema, RootPackageNameUriAndImports) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    Package::Impl* root = mp->m_root.getImpl();
    EXPECT_EQ(uuidText(mp->m_root), expected::kRootUuid);
    // Pins the first stored byte itself, next to the comparison of the text form above.
    EXPECT_EQ(root->getUuid().data[0], 0xe1);
    EXPECT_EQ(root->getName(), u"");
    EXPECT_EQ(root->getUri(), rootUri());
    const StringSequence& imports = root->getImportedPackageURIs();
    EXPECT_TRUE(imports.isUnique());
    std::vector<std::u16string> want;
    for (const char16_t* path : expected::kImportedPaths)
        want.push_back(expected::kSchemaHost + std::u16string(path));
    // Compares whole vectors, so a missing, additional or reordered import fails as well as a
    // wrong one.
    EXPECT_EQ(imports.values(), want);
    EXPECT_EQ(MetaRegistry::getInstance()->getRootPackage(root->getUri()), mp->m_root);
    EXPECT_FALSE(MetaRegistry::getInstance()->getModel().getImpl()->inTransaction());
}

TEST(Schema, ImportsAreTheSameWithANonUniqueSequence) {
    // Has to come before the first getInstance() of the process, because the build fills the
    // import list and a finished build is not repeated. With a sequence that accepts repeats, the
    // equal list below shows that the build itself adds each URI once and does not lean on the
    // sequence to drop duplicates.
    Package::Impl::setImportedUrisUnique(false);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    const StringSequence& imports = mp->m_root.getImpl()->getImportedPackageURIs();
    EXPECT_FALSE(imports.isUnique());
    std::vector<std::u16string> want;
    for (const char16_t* path : expected::kImportedPaths)
        want.push_back(expected::kSchemaHost + std::u16string(path));
    EXPECT_EQ(imports.values(), want);
}

TEST(Schema, PackageTree) {
    // The rows form a chain in which each package's parent is the package of the row before,
    // starting at the root. The URI does not nest in the same way: it is the root URI, one slash
    // and the full dotted name, as in "/qorv.vd.command".
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    struct Row {
        const Package* package;
        const Package* parent;
        const char16_t* name;
        const char16_t* path;
    } rows[] = {
        {&mp->m_qorv, &mp->m_root, u"qorv", u"/qorv"},
        {&mp->m_qorv_vd, &mp->m_qorv, u"vd", u"/qorv.vd"},
        {&mp->m_qorv_vd_command, &mp->m_qorv_vd, u"command", u"/qorv.vd.command"},
        {&mp->m_qorv_vd_command_test, &mp->m_qorv_vd_command, u"test", u"/qorv.vd.command.test"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(narrow(r.path));
        EXPECT_EQ(r.package->getImpl()->getName(), r.name);
        EXPECT_EQ(r.package->getImpl()->getUri(), rootUri() + r.path);
        EXPECT_EQ(r.package->getImpl()->getParentPackage(), *r.parent);
    }
}

TEST(Schema, ClassesMatchThePublishedSchema) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry* registry = MetaRegistry::getInstance();
    auto entries = handleTable(*mp);
    // The common superclass comes from an imported package and has no entry in the handle table,
    // so it is looked up by name. The assertion stops the test before an empty type is used in the
    // comparisons below.
    const Type command = registry->getType(u"diagram.editor.command.Command");
    ASSERT_TRUE(command);
    for (const auto& e : expected::kExpectedClasses) {
        SCOPED_TRACE(e.dottedName);
        // "Unknown" is the one class expected in the test package; this picks both the owning
        // package and the C++ scope.
        const bool test = std::string(e.name) == "Unknown";
        const Class cls(entries[e.entry]);
        ASSERT_TRUE(cls);
        Class::Impl* c = cls.getImpl();
        EXPECT_EQ(c->getName(), u16(e.name));
        EXPECT_EQ(c->getDottedName(), e.dottedName);
        EXPECT_EQ(uuidText(cls), e.uuid);
        EXPECT_TRUE(c->isXobsHidden());
        EXPECT_FALSE(c->isAbstract());
        EXPECT_EQ(c->getOwningPackage(), test ? mp->m_qorv_vd_command_test : mp->m_qorv_vd_command);
        EXPECT_EQ(c->getSuperclass(), Class(command));
        EXPECT_TRUE(c->conformsTo(command));
        // Registered names: the scoped C++ name and the dotted name.
        const std::string scoped =
            std::string(test ? "qorv::vd::command::test::" : "qorv::vd::command::") + e.name;
        EXPECT_EQ(c->getScopedName(), scoped);
        EXPECT_EQ(c->getScriptingClassName(), e.dottedName);
        EXPECT_EQ(c->getThirdName(), "");
        // Both registered names and the type lookup must lead to the same class object, not just
        // to one with equal contents.
        EXPECT_EQ(registry->getClassByName(scoped), cls);
        EXPECT_EQ(registry->getClassByName(e.dottedName), cls);
        EXPECT_EQ(registry->getType(u16(e.dottedName)), Type(cls));
        // Own properties in index order; the inherited ones end at index 4.
        auto own = expectedPropertiesOf(e.name);
        ASSERT_EQ(c->getOwnedProperties().size(), own.size());
        for (std::size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(uuidText(c->getOwnedProperties()[i]), own[i]->uuid);
        // The maximum runs over inherited and own properties. A class with three own properties
        // must reach 7, and one with none must stay at 4.
        std::uint64_t highest = 0;
        for (const Property& p : c->getAllProperties()) highest = std::max(highest, p.getImpl()->getIndex());
        EXPECT_EQ(highest, 4 + own.size());
    }
    // 25 classes in the command package and one in the test package.
    EXPECT_EQ(std::size(expected::kExpectedClasses), 26u);
}

TEST(Schema, PropertiesMatchThePublishedSchema) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry* registry = MetaRegistry::getInstance();
    auto entries = handleTable(*mp);
    for (const auto& e : expected::kExpectedProperties) {
        SCOPED_TRACE(std::string(e.className) + "." + narrow(e.name));
        const Property prop(entries[e.entry]);
        ASSERT_TRUE(prop);
        Property::Impl* p = prop.getImpl();
        EXPECT_EQ(p->getName(), e.name);
        EXPECT_EQ(uuidText(prop), e.uuid);
        EXPECT_EQ(p->getIndex(), e.index);
        EXPECT_EQ(p->getMultiplicity(), e.multiplicity);
        EXPECT_EQ(p->isContainment(), e.containment);
        EXPECT_EQ(p->isUnique(), e.unique);
        // A default has three states: not set, set but holding no value, and set to a text.
        // hasDefaultValue() is true for the last two, so the value itself has to be looked at to
        // tell them apart.
        EXPECT_EQ(p->hasDefaultValue(), e.defaultKind != expected::Default::NotSet);
        if (e.defaultKind == expected::Default::Empty) {
            EXPECT_FALSE(p->getDefaultValue().has_value());
        }
        if (e.defaultKind == expected::Default::Text) {
            EXPECT_TRUE(p->getDefaultValue() == std::u16string(e.defaultText));
        }
        EXPECT_TRUE(p->isOrdered());
        EXPECT_TRUE(p->isXobsHidden());
        EXPECT_TRUE(p->isQualificationUnique());
        // The owner is found by way of the class's own entry, which ties the property to the
        // handle in the singleton and not just to a class of the same name.
        EXPECT_EQ(p->getOwningType(), StructuredType(entries[expectedClass(e.className).entry]));
        const Type type = registry->getType(e.typeName);
        ASSERT_TRUE(type) << narrow(e.typeName);
        EXPECT_EQ(p->getType(), type);
    }
    EXPECT_EQ(std::size(expected::kExpectedProperties), 43u);
}

TEST(Schema, FlagAndDefaultCounts) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    auto entries = handleTable(*mp);
    // These totals are counted from the built objects and compared with literal numbers, so a
    // mistake made alike in the build and in the expected table still shows.
    int unique = 0, withDefault = 0, withText = 0, containment = 0;
    std::map<std::u16string, int> types;
    for (const auto& e : expected::kExpectedProperties) {
        Property::Impl* p = Property(entries[e.entry]).getImpl();
        unique += p->isUnique();
        withDefault += p->hasDefaultValue();
        withText += p->hasDefaultValue() && p->getDefaultValue().has_value();
        containment += p->isContainment();
        // Unique goes with every multiplicity except Sequence; 31 unique properties out of 43
        // therefore leave 12 sequences.
        EXPECT_EQ(p->isUnique(), p->getMultiplicity() != ValueFlags::Sequence);
        ++types[p->getType().getImpl()->getQualifiedName()];
    }
    EXPECT_EQ(unique, 31);
    EXPECT_EQ(withDefault, 26);
    // Of the 26 properties with a default, 2 carry a text, checked by name below, and the other 24
    // are set but hold no value.
    EXPECT_EQ(withText, 2);
    EXPECT_EQ(containment, 1);
    EXPECT_TRUE(mp->m_ChangeConnectionSpec_spec.getImpl()->getDefaultValue() == std::u16string(u"Auto"));
    EXPECT_TRUE(mp->m_UpdateEventScope_scope.getImpl()->getDefaultValue() == std::u16string(u"Scoped"));
    EXPECT_FALSE(mp->m_CreatePrototype_params.getImpl()->hasDefaultValue());
    EXPECT_TRUE(mp->m_CompositeCommand_commands.getImpl()->isContainment());
    EXPECT_FALSE(mp->m_CompositeCommand_commands.getImpl()->isUnique());
    // Inherited indexes end at 4, so 8 is the fourth index after them.
    EXPECT_EQ(mp->m_ReorderNodes_into.getImpl()->getIndex(), 8u);
    EXPECT_EQ(types[u"UUID"], 28);
    EXPECT_EQ(types[u"String"], 3);
    EXPECT_EQ(types[u"qorv.vd.modelHierarchy.SubsystemParams"], 3);
    EXPECT_EQ(types[u"Boolean"], 2);
    EXPECT_EQ(types[u"qorv.vd.core.EventScope"], 2);
    EXPECT_EQ(types[u"diagram.editor.command.Command"], 1);
    // The six types above account for 39 of the 43 properties, so the four remaining types have
    // one property each.
    EXPECT_EQ(types.size(), 10u);
}

TEST(Schema, PrimitiveTypeEntry) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    ASSERT_TRUE(mp->m_UInteger64);
    // The entry must be the registry's own primitive type, as the build looks it up and creates
    // none.
    EXPECT_EQ(mp->m_UInteger64, MetaRegistry::getInstance()->getPrimitiveType(u"UInteger64"));
}
