// The wiring of the schema that the element classes rely on: each class
// registered with its two factories and its names, the property types, and the
// collection factory, used for reference properties of a small package of this
// test whose element types are command classes.
#include "Support.hpp"

#include "diagram/editor/command/MetaPackageDiagramRegistry.hpp"
#include "qorv/vd/MetaPackages.hpp"
#include "schema/Factories.hpp"
#include "schema/SchemaTable.hpp"
#include "schema/errors/Messages.hpp"

#include <span>

namespace cmdtest {
namespace {

using NoSuchType = foundation::core::except::Exception<rz0::messages::NoSuchType>;

template <class X>
class Registration : public ::testing::Test {};
TYPED_TEST_SUITE(Registration, AllClasses, ClassNames);

TYPED_TEST(Registration, ClassIsRegisteredWithItsFactoriesAndNames) {
    using X = TypeParam;
    const Class& cls = X::metaClass();
    Class::Impl* c = cls.getImpl();
    // The two factories are template instances for X, so equal addresses show that the class was
    // not registered with those of another class.
    EXPECT_EQ(c->getBuilderFactory(), &schema::builderFactory<X>);
    EXPECT_EQ(c->getCollectionFactory(), &schema::collectionFactory<X>);
    const std::string dotted = c->getDottedName();
    // The package is read off the dotted name: qorv.vd.command.test.Unknown contains .test. and
    // gets the longer prefix, while qorv.vd.command.AutoGroup does not. The scoped name must have
    // the same parts joined by colons.
    const bool test = std::string(dotted).find(".test.") != std::string::npos;
    const std::string shortName = narrow(c->getName());
    EXPECT_EQ(dotted, (test ? "qorv.vd.command.test." : "qorv.vd.command.") + shortName);
    EXPECT_EQ(c->getScopedName(), (test ? "qorv::vd::command::test::" : "qorv::vd::command::") + shortName);
    EXPECT_EQ(c->getScriptingClassName(), dotted);
    EXPECT_EQ(c->getThirdName(), "");
    EXPECT_EQ(MetaRegistry::getInstance()->getClassByName(c->getScopedName()), cls);
    EXPECT_EQ(MetaRegistry::getInstance()->getClassByName(dotted), cls);
    EXPECT_EQ(c->getSuperclass(), Command::metaClass());
    auto* mp = MetaPackageQorvCommands::getInstance();
    EXPECT_EQ(c->getOwningPackage(), test ? mp->m_qorv_vd_command_test : mp->m_qorv_vd_command);
    // Covers the properties the class declares itself. One inherited from Command would have that
    // class as its owning type and fail here.
    for (const Property& p : c->getOwnedProperties()) {
        EXPECT_TRUE(p.getImpl()->isQualificationUnique());
        EXPECT_EQ(p.getImpl()->getOwningType(), cls);
        EXPECT_TRUE(p.getImpl()->getType());
    }
}

TEST(SchemaWiring, PropertyTypesOfThePackage) {
    // Counts properties by the qualified name of their type. A property that holds many values
    // counts once, under its element type, as the composite's commands does under
    // diagram.editor.command.Command.
    std::map<std::u16string, int> counts;
    int properties = 0;
    // The two tables are viewed as spans so that the list has one element type. row.member is a
    // pointer to a data member of the package, and applying it to the instance gives the class of
    // that row.
    for (auto table : {std::span<const schema::ClassRow>(schema::kCommandClasses),
                       std::span<const schema::ClassRow>(schema::kTestClasses)})
        for (const auto& row : table)
            for (const Property& p :
                 (MetaPackageQorvCommands::getInstance()->*(row.member)).getImpl()->getOwnedProperties()) {
                ++counts[p.getImpl()->getType().getImpl()->getQualifiedName()];
                ++properties;
            }
    // The ten counts below add up to this: 28 + 3 + 3 + 2 + 2 and five times 1 make 43. A new
    // property has to be entered in both places.
    EXPECT_EQ(properties, 43);
    EXPECT_EQ(counts, (std::map<std::u16string, int>{{u"UUID", 28},
                                                     {u"String", 3},
                                                     {u"qorv.vd.modelHierarchy.SubsystemParams", 3},
                                                     {u"Boolean", 2},
                                                     {u"qorv.vd.core.EventScope", 2},
                                                     {u"UInteger64", 1},
                                                     {u"qorv.vd.core.ConnectionSpec", 1},
                                                     {u"qorv.vd.modelHierarchy.ModelBlockParams", 1},
                                                     {u"qorv.vd.modelHierarchy.AnonymousBlockParams", 1},
                                                     {u"diagram.editor.command.Command", 1}}));
    EXPECT_EQ(MetaPackageQorvCommands::getInstance()->m_CompositeCommand_commands.getImpl()->getType(),
              Type(Command::metaClass()));
}

TEST(SchemaWiring, FactoriesAreRegisteredInRowOrder) {
    // AllClasses lists the command classes first and the test classes after them, so an index
    // equal to commands stands for row 0 of kTestClasses.
    const std::size_t commands = schema::kCommandClasses.size();
    std::size_t i = 0;
    vc::AllClasses::forEach([&](auto cls) {
        using X = typename decltype(cls)::type;
        const schema::ClassRow& row =
            i < commands ? schema::kCommandClasses[i] : schema::kTestClasses[i - commands];
        EXPECT_EQ(std::string(row.dottedName), X::Row::dottedName);
        EXPECT_EQ(schema::factoriesOf(row).builders, &schema::builderFactory<X>);
        EXPECT_EQ(schema::factoriesOf(row).collections, &schema::collectionFactory<X>);
        ++i;
    });
    // The walk must also have reached the last row; a class missing at the end of AllClasses would
    // stop it early.
    EXPECT_EQ(i, commands + schema::kTestClasses.size());
}

// Each of these runs in a process of its own, so the build it provokes is the first.
TEST(SchemaWiring, AMissingSuperclassFailsTheBuildNamingIt) {
    // These packages are built beforehand, so that the call under test has the command package
    // left to build.
    MetaPackageDiagramRegistry::getInstance();
    MetaPackageQorv_vd::getInstance();
    MetaPackageQorv_vd_modelHierarchy::getInstance();
    auto removed = MetaRegistry::getInstance()->removeTypeForTesting(u"diagram.editor.command.Command");
    ASSERT_FALSE(removed.empty());
    Raised r = raisedBy([] { MetaPackageQorvCommands::getInstance(); });
    EXPECT_EQ(r.key, "NoSuchType");
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"diagram.editor.command.Command"});
    // The failed attempt is not remembered as done: a second call tries again and fails again, and
    // once the type is back a third succeeds.
    EXPECT_THROW(MetaPackageQorvCommands::getInstance(), NoSuchType);
    for (const Type& t : removed) MetaRegistry::getInstance()->indexType(t);
    EXPECT_NE(MetaPackageQorvCommands::getInstance(), nullptr);
}

TEST(SchemaWiring, AMissingPropertyTypeFailsTheBuildNamingIt) {
    MetaPackageDiagramRegistry::getInstance();
    MetaPackageQorv_vd::getInstance();
    MetaPackageQorv_vd_modelHierarchy::getInstance();
    auto removed =
        MetaRegistry::getInstance()->removeTypeForTesting(u"qorv.vd.modelHierarchy.ModelBlockParams");
    ASSERT_FALSE(removed.empty());
    Raised r = raisedBy([] { MetaPackageQorvCommands::getInstance(); });
    EXPECT_EQ(r.key, "NoSuchType");
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"qorv.vd.modelHierarchy.ModelBlockParams"});
    // Nothing of the failed build may stay behind, so a class of the package must not be found
    // although the build was started.
    EXPECT_FALSE(MetaRegistry::getInstance()->getType(u"qorv.vd.command.AutoGroup"));
}

/// A package of this test: a holder class whose reference properties have
/// command classes as element type.
struct HolderPackage : rz::zero::meta::AbstractMetaPackage {
    Class holder;
    Property ordered;        // AutoGroup, ordered, not unique
    Property orderedUnique;  // test::Unknown, ordered, unique
    Property unordered;      // AutoGroup, not ordered

    HolderPackage() {
        // The holder's element types are command classes, so their package has to exist first.
        MetaPackageQorvCommands::getInstance();
        MetaRegistry* r = MetaRegistry::getInstance();
        rz::zero::meta::RegistryBuildScope scope(r);
        rz::zero::Transaction t = r->getModel().getImpl()->beginTransaction(true);
        holder = createClass(u"Holder", "cmdtest.Holder", false, "c0ffee00-0000-4000-8000-000000000001");
        holder.getImpl()->setSuperclass(Command::metaClass());
        // Makes one property of the holder that can hold a sequence of values. The owner is set
        // before the index, because the index is computed from the number of properties the holder
        // owns by then.
        auto make = [&](const char16_t* name, const char* uuid, const Class& type, bool isOrdered,
                        bool unique) {
            Property p = createProperty(name, rz::zero::ValueFlags::Sequence, false, uuid);
            p.getImpl()->setOwningType(rz::zero::meta::StructuredType(holder));
            p.getImpl()->setType(Type(type));
            p.getImpl()->setIsOrdered(isOrdered);
            p.getImpl()->setIsUnique(unique);
            // With the new property already counted, the three get 5 + 1 - 1 = 5, then 6, then 7.
            setPropertyIndex(p, 5 + holder.getImpl()->getOwnedProperties().size() - 1);
            return p;
        };
        ordered =
            make(u"ordered", "c0ffee00-0000-4000-8000-000000000002", vc::AutoGroup::metaClass(), true, false);
        orderedUnique = make(u"orderedUnique", "c0ffee00-0000-4000-8000-000000000003",
                             vc::test::Unknown::metaClass(), true, true);
        unordered = make(u"unordered", "c0ffee00-0000-4000-8000-000000000004", vc::AutoGroup::metaClass(),
                         false, true);
        t.commit();
    }
};

TEST(CollectionFactory, AnOrderedPropertyGetsASequenceWithItsUniqueFlag) {
    HolderPackage pkg;
    Model model = Model::create();
    vc::CompositeCommand owner =
        vc::CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    // The baseline for showing that a collection points to its owner without holding a reference.
    const auto ownerRefs = owner.getImpl()->refCount();

    struct Case {
        const Property& property;
        const Class& cls;
        bool unique;
    };
    for (const Case& c : {Case{pkg.ordered, vc::AutoGroup::metaClass(), false},
                          Case{pkg.orderedUnique, vc::test::Unknown::metaClass(), true}}) {
        const auto propertyRefs = c.property.getImpl()->refCount();
        // The factory returns a raw pointer that the caller owns. The unique_ptr frees the
        // collection even when an assertion leaves the test early.
        std::unique_ptr<rz::zero::AbstractOwnedCollection> made(
            c.cls.getImpl()->getCollectionFactory()(owner, c.property));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getOwner(), owner.getImpl());
        EXPECT_EQ(made->getCollectionProperty(), c.property);
        EXPECT_TRUE(made->empty());
        EXPECT_EQ(made->getCollectionType(), Type(c.cls));
        // The collection keeps its property alive with one reference but takes none on the owner,
        // which would form a cycle if the owner in turn kept the collection.
        EXPECT_EQ(c.property.getImpl()->refCount(), propertyRefs + 1);
        EXPECT_EQ(owner.getImpl()->refCount(), ownerRefs);
        // The element class is a template argument of the sequence, so each case needs a cast of
        // its own. Comparing addresses works because metaClass() returns a reference to one shared
        // object per class.
        if (&c.cls == &vc::AutoGroup::metaClass()) {
            auto* seq = dynamic_cast<rz::zero::ElementSequence<vc::AutoGroup>*>(made.get());
            ASSERT_NE(seq, nullptr);
            EXPECT_EQ(seq->isUnique(), c.unique);
            EXPECT_EQ(seq->getBloomFilter(), nullptr);
            EXPECT_NE(seq->getGenericInterface(), nullptr);
        } else {
            auto* seq = dynamic_cast<rz::zero::ElementSequence<vc::test::Unknown>*>(made.get());
            ASSERT_NE(seq, nullptr);
            EXPECT_EQ(seq->isUnique(), c.unique);
        }
        made.reset();
        EXPECT_EQ(c.property.getImpl()->refCount(), propertyRefs);
    }
    // Two calls, two collections.
    auto factory = vc::AutoGroup::metaClass().getImpl()->getCollectionFactory();
    std::unique_ptr<rz::zero::AbstractOwnedCollection> a(factory(owner, pkg.ordered)),
        b(factory(owner, pkg.ordered));
    EXPECT_NE(a.get(), b.get());
}

TEST(CollectionFactory, AnUnorderedPropertyGetsASet) {
    HolderPackage pkg;
    Model model = Model::create();
    vc::AutoGroup owner = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    const auto propertyRefs = pkg.unordered.getImpl()->refCount();
    {
        std::unique_ptr<rz::zero::AbstractOwnedCollection> made(
            vc::AutoGroup::metaClass().getImpl()->getCollectionFactory()(owner, pkg.unordered));
        // The same factory as for the ordered property of AutoGroup; the property passed in
        // decides which collection is made.
        auto* set = dynamic_cast<rz::zero::UnorderedElementSet<vc::AutoGroup>*>(made.get());
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->empty());
        EXPECT_EQ(pkg.unordered.getImpl()->refCount(), propertyRefs + 1);
    }
    // The block has ended and destroyed the set, so its reference must be gone.
    EXPECT_EQ(pkg.unordered.getImpl()->refCount(), propertyRefs);
}

}  // namespace
}  // namespace cmdtest
