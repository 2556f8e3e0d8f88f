// The registered schema of qorv.vd.command after the first build.
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/SchemaTable.hpp"

#include <boost/uuid/uuid_io.hpp>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <span>
#include <vector>

using namespace rz::zero;
using namespace rz::zero::meta;

namespace {

std::string uuidText(const ModelElement& e) { return boost::uuids::to_string(e.getImpl()->getUuid()); }
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

/// Records the order in which the build creates elements in the registry model.
struct CreationLog : ModelListener {
    std::vector<const ModelElement::Impl*> order;
    void created(ModelElement::Impl& e) override { order.push_back(&e); }
};

std::vector<const ModelElement::Impl*> handleTable(const MetaPackageQorvCommands& mp) {
    std::vector<const ModelElement::Impl*> entries;
#define QORV_VD_SCHEMA_ENTRY(Index, Member) entries.push_back(mp.Member.getImpl());
#include "schema/SchemaEntries.gen.inc"
#undef QORV_VD_SCHEMA_ENTRY
    return entries;
}

std::vector<const schema::PropertyRow*> allPropertyRows() {
    std::vector<const schema::PropertyRow*> rows;
    for (auto table : {std::span<const schema::ClassRow>(schema::kCommandClasses),
                       std::span<const schema::ClassRow>(schema::kTestClasses)})
        for (const auto& c : table)
            for (const auto& p : std::span(c.properties, c.propertyCount)) rows.push_back(&p);
    return rows;
}

}  // namespace

TEST(Schema, HandleTableIsFilledInEntryOrder) {
    CreationLog log;
    MetaRegistry::getInstance()->getModel().getImpl()->addListener(&log);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry::getInstance()->getModel().getImpl()->removeListener(&log);

    auto entries = handleTable(*mp);
    ASSERT_EQ(entries.size(), 75u);
    std::map<const ModelElement::Impl*, std::size_t> position;
    for (std::size_t i = 0; i < log.order.size(); ++i) position.emplace(log.order[i], i);
    std::size_t last = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_NE(entries[i], nullptr) << "entry " << i;
        if (i == 72) {  // the primitive type is looked up, not created
            EXPECT_EQ(position.count(entries[i]), 0u);
            continue;
        }
        ASSERT_EQ(position.count(entries[i]), 1u) << "entry " << i << " was not created by the build";
        EXPECT_GT(position[entries[i]] + 1, last) << "entry " << i << " created out of order";
        last = position[entries[i]] + 1;
    }
    EXPECT_EQ(MetaPackageQorvCommands::getInstance(), mp);
}

TEST(Schema, RootPackageNameUriAndImports) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    Package::Impl* root = mp->m_root.getImpl();
    EXPECT_EQ(uuidText(mp->m_root), "e1d6e549-4dd6-39e2-ad5c-1c37c0dbe81d");
    EXPECT_EQ(root->getUuid().data[0], 0xe1);
    EXPECT_EQ(root->getName(), u"");
    const std::u16string host = u"http://schemas.qorv.vd";
    EXPECT_EQ(root->getUri(), host + u"/rz0/QorvCommands/19700101");
    EXPECT_EQ(root->getImportedPackageURIs().values(),
              (std::vector<std::u16string>{host + u"/rz0/qorv_vd/T5520q_202106150630",
                                           host + u"/rz0/qorv_vd_modelHierarchy/T5517q_1804041552",
                                           host + u"/rz0/DiagramRegistry/19700101"}));
    EXPECT_EQ(MetaRegistry::getInstance()->getRootPackage(root->getUri()), mp->m_root);
}

TEST(Schema, ImportsAreTheSameWithANonUniqueSequence) {
    Package::Impl::setImportedUrisUnique(false);
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    const StringSequence& imports = mp->m_root.getImpl()->getImportedPackageURIs();
    EXPECT_FALSE(imports.isUnique());
    ASSERT_EQ(imports.size(), 3u);
    EXPECT_EQ(imports.values()[0], MetaPackageQorvCommands::importedUri(0));
    EXPECT_EQ(imports.values()[1], MetaPackageQorvCommands::importedUri(1));
    EXPECT_EQ(imports.values()[2], MetaPackageQorvCommands::importedUri(2));
}

TEST(Schema, PackageTree) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    const std::u16string root = MetaPackageQorvCommands::rootUri();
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
        SCOPED_TRACE(std::string(r.path, r.path + std::char_traits<char16_t>::length(r.path)));
        EXPECT_EQ(r.package->getImpl()->getName(), r.name);
        EXPECT_EQ(r.package->getImpl()->getUri(), root + r.path);
        EXPECT_EQ(r.package->getImpl()->getParentPackage(), *r.parent);
    }
}

TEST(Schema, ClassesMatchTheirRows) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    const Type command = MetaRegistry::getInstance()->getType(u"diagram.editor.command.Command");
    ASSERT_TRUE(command);
    std::set<std::string> uuids;
    auto check = [&](const schema::ClassRow& row, const Package& owner, const std::string& ns) {
        SCOPED_TRACE(row.dottedName);
        const Class& cls = mp->*(row.member);
        ASSERT_TRUE(cls);
        Class::Impl* c = cls.getImpl();
        EXPECT_EQ(c->getName(), row.name);
        EXPECT_EQ(c->getDottedName(), row.dottedName);
        EXPECT_EQ(c->getDottedName(), ns + "." + narrow(row.name));
        EXPECT_EQ(uuidText(cls), row.uuid);
        EXPECT_TRUE(c->isXobsHidden());
        EXPECT_FALSE(c->isAbstract());
        EXPECT_EQ(c->getOwningPackage(), owner);
        EXPECT_EQ(c->getSuperclass(), Class(command));
        EXPECT_TRUE(c->conformsTo(command));
        EXPECT_EQ(c->getScriptingClassName(), row.dottedName);
        EXPECT_EQ(c->getScopedName(), row.scopedName);
        EXPECT_EQ(MetaRegistry::getInstance()->getType(u16(row.dottedName)), Type(cls));
        ASSERT_EQ(c->getOwnedProperties().size(), row.propertyCount);
        uuids.insert(row.uuid);
    };
    for (const auto& row : schema::kCommandClasses) check(row, mp->m_qorv_vd_command, "qorv.vd.command");
    for (const auto& row : schema::kTestClasses) check(row, mp->m_qorv_vd_command_test, "qorv.vd.command.test");
    EXPECT_EQ(uuids.size(), 26u);
    EXPECT_EQ(mp->m_Unknown.getImpl()->getScopedName(), "qorv::vd::command::test::Unknown");
    EXPECT_EQ(uuidText(mp->m_Unknown), "f631cf9c-ac14-3e4b-a57b-72880a0075a7");
    EXPECT_EQ(uuidText(mp->m_AutoGroup), "41ad0e4c-c24a-3b72-945d-e8e005078bd4");
    EXPECT_EQ(uuidText(mp->m_UpdateSubsystemBlock), "4df04abe-9fce-32b3-b7eb-8cd726dbdb98");
}

TEST(Schema, PropertiesMatchTheirRows) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    MetaRegistry* registry = MetaRegistry::getInstance();
    for (const auto& cls : schema::kCommandClasses) {
        std::uint64_t expectedIndex = 5;
        for (const auto& row : std::span(cls.properties, cls.propertyCount)) {
            SCOPED_TRACE(row.uuid);
            Property::Impl* p = (mp->*(row.member)).getImpl();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getName(), row.name);
            EXPECT_EQ(uuidText(mp->*(row.member)), row.uuid);
            EXPECT_EQ(p->getIndex(), expectedIndex++);
            EXPECT_EQ(p->getMultiplicity(), row.multiplicity);
            EXPECT_TRUE(p->isOrdered());
            EXPECT_TRUE(p->isXobsHidden());
            EXPECT_TRUE(p->isQualificationUnique());
            EXPECT_EQ(p->getOwningType(), StructuredType(mp->*(cls.member)));
            EXPECT_EQ(p->getType(), registry->getType(row.typeName));
            EXPECT_TRUE(p->getType());
        }
    }
}

TEST(Schema, FlagAndDefaultCounts) {
    MetaPackageQorvCommands::getInstance();
    auto rows = allPropertyRows();
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    int unique = 0, withDefault = 0, withText = 0, containment = 0;
    std::map<std::u16string, int> types;
    for (const auto* row : rows) {
        Property::Impl* p = (mp->*(row->member)).getImpl();
        unique += p->isUnique();
        withDefault += p->hasDefaultValue();
        withText += p->hasDefaultValue() && p->getDefaultValue().has_value();
        containment += p->isContainment();
        EXPECT_EQ(p->isUnique(), p->getMultiplicity() != ValueFlags::Sequence);
        ++types[p->getType().getImpl()->getQualifiedName()];
    }
    EXPECT_EQ(rows.size(), 43u);
    EXPECT_EQ(unique, 31);
    EXPECT_EQ(withDefault, 26);
    EXPECT_EQ(withText, 2);
    EXPECT_EQ(containment, 1);
    EXPECT_TRUE(mp->m_ChangeConnectionSpec_spec.getImpl()->getDefaultValue() == std::u16string(u"Auto"));
    EXPECT_TRUE(mp->m_UpdateEventScope_scope.getImpl()->getDefaultValue() == std::u16string(u"Scoped"));
    EXPECT_FALSE(mp->m_CreatePrototype_params.getImpl()->hasDefaultValue());
    EXPECT_TRUE(mp->m_CompositeCommand_commands.getImpl()->isContainment());
    EXPECT_FALSE(mp->m_CompositeCommand_commands.getImpl()->isUnique());
    EXPECT_EQ(mp->m_ReorderNodes_into.getImpl()->getIndex(), 8u);
    EXPECT_EQ(types[u"UUID"], 28);
    EXPECT_EQ(types[u"String"], 3);
    EXPECT_EQ(types[u"qorv.vd.modelHierarchy.SubsystemParams"], 3);
    EXPECT_EQ(types[u"Boolean"], 2);
    EXPECT_EQ(types[u"qorv.vd.core.EventScope"], 2);
    EXPECT_EQ(types[u"diagram.editor.command.Command"], 1);
    EXPECT_EQ(types.size(), 10u);
    EXPECT_EQ(uuidText(mp->m_AutoGroup_numGroups), "e83ff247-59fb-33d3-a49e-213f69aea37b");
    EXPECT_EQ(uuidText(mp->m_UpdateSubsystemBlock_params), "8b8db2ce-c69d-3fc0-b491-7af607983ec0");
    EXPECT_EQ(uuidText(mp->m_CompositeCommand_commands), "acb73da1-e59b-3c8c-ae19-c1d5022f8353");
}

TEST(Schema, PrimitiveTypeEntry) {
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    ASSERT_TRUE(mp->m_UInteger64);
    EXPECT_EQ(mp->m_UInteger64, MetaRegistry::getInstance()->getPrimitiveType(u"UInteger64"));
}
