// The builders of every class: their three parts, the was-set bits, the order in
// which the parts take values, creation with and without an orchestration, the
// registered builder factories, and the model a builder needs.
#include "Support.hpp"

#include "qorv/vd/MetaPackages.hpp"
#include "schema/Factories.hpp"
#include "schema/errors/Messages.hpp"

namespace cmdtest {
namespace {

using CannotCreateWithoutModel = foundation::core::except::Exception<rz0::messages::CannotCreateWithoutModel>;
using Orchestrator = ModelElement::Builder::Orchestrator;

// The fixture holds no state. Each typed test below runs once for every class in AllClasses, so
// what it asserts must hold whether or not the class adds properties of its own.
template <class X>
class BuilderTest : public ::testing::Test {};
TYPED_TEST_SUITE(BuilderTest, AllClasses, ClassNames);

TYPED_TEST(BuilderTest, ThreePartsInOrderWithOneClearBitPerProperty) {
    using X = TypeParam;
    Model model = Model::create();
    typename X::Builder b(model);
    // Each static_cast moves the pointer to the start of that base part and the reinterpret_cast
    // keeps the address it finds, so the four can be compared as plain positions inside one
    // object.
    auto* whole = reinterpret_cast<const char*>(&b);
    auto* framework = reinterpret_cast<const char*>(static_cast<ModelElement::Builder*>(&b));
    auto* base = reinterpret_cast<const char*>(static_cast<Command::Impl::BuilderImpl*>(&b));
    auto* values = reinterpret_cast<const char*>(static_cast<typename X::Impl::BuilderImpl*>(&b));
    EXPECT_EQ(framework, whole);
    EXPECT_LT(framework, base);
    EXPECT_LT(base, values);
    // base() leads from the class's part to the base command's part, and builder() from there to
    // the framework's. Both must answer parts of this very builder, or a value would be recorded
    // in some other object.
    EXPECT_EQ(&static_cast<typename X::Impl::BuilderImpl&>(b).base(),
              static_cast<Command::Impl::BuilderImpl*>(&b));
    EXPECT_EQ(&static_cast<Command::Impl::BuilderImpl&>(b).builder(),
              static_cast<ModelElement::Builder*>(&b));

    // The bits cover the inherited properties as well as the class's own: the tests below find the
    // base command's at 0, 1 and 3, and the first of a class's own at 5.
    EXPECT_EQ(b.wasSet().size(), X::Impl::PROPERTY_COUNT);
    EXPECT_TRUE(b.wasSet().none());
    EXPECT_EQ(b.getModel(), model);
    EXPECT_EQ(b.getOrchestrator(), nullptr);
    EXPECT_EQ(&b.getMetaClass(), &X::metaClass());

    // Destroyed through any of its parts, the whole builder goes.
    std::unique_ptr<Command::Impl::BuilderImpl> viaBase(new typename X::Builder(model));
    // Nothing is asserted about these two. They are deleted at the end of the scope through a
    // pointer to a base part, which the language defines only if that part has a virtual
    // destructor.
    std::unique_ptr<typename X::Impl::BuilderImpl> viaValues(new typename X::Builder(model));
}

TYPED_TEST(BuilderTest, FactoriesMakeWorkingBuildersOfTheClass) {
    using X = TypeParam;
    WatchedModel w;
    const Class& cls = X::metaClass();
    // The comparison is by function address, so the class must have registered exactly this
    // instance of the template. The test then takes both routes, the direct call and the call
    // through the meta class.
    ASSERT_EQ(cls.getImpl()->getBuilderFactory(), &schema::builderFactory<X>);
    std::unique_ptr<ModelElement::Builder> viaFactory = schema::builderFactory<X>(w.model);
    std::unique_ptr<ModelElement::Builder> viaClass = cls.getImpl()->instantiateBuilder(w.model);
    ASSERT_NE(dynamic_cast<typename X::Builder*>(viaFactory.get()), nullptr);
    ASSERT_NE(dynamic_cast<typename X::Builder*>(viaClass.get()), nullptr);
    EXPECT_NE(viaFactory.get(), viaClass.get());
    for (auto* b : {viaFactory.get(), viaClass.get()}) {
        // Clearing the log for each builder lets the checks on made and commits count a single
        // creation.
        w.log.clear();
        ModelElement e = b->create(boost::uuids::uuid{});
        ASSERT_TRUE(e);
        EXPECT_EQ(&e.getImpl()->getMetaClass(), &cls);
        EXPECT_FALSE(e.getImpl()->getUuid().is_nil());  // a fresh UUID for the nil one
        // Comparing whole vectors demands exactly one announcement, and that it is for this
        // element.
        EXPECT_EQ(w.log.made, std::vector<const ModelElement::Impl*>{e.getImpl()});
        EXPECT_EQ(w.log.commits, 1);
        EXPECT_EQ(w.model.getImpl()->findElement(e.getImpl()->getUuid()), e);
        EXPECT_EQ(b->getOrchestrator(), nullptr);  // the local orchestration is over
    }
}

TYPED_TEST(BuilderTest, EveryCreateWithoutAnOrchestrationMakesANewElement) {
    using X = TypeParam;
    Model model = Model::create();
    typename X::Builder b(model);
    ModelElement first = b.create(boost::uuids::uuid{});
    // The first create ended its own local orchestration, so nothing ties the second call to the
    // first. Inside an outer Orchestrator the same two calls answer one element.
    ModelElement second = b.create(boost::uuids::uuid{});
    EXPECT_NE(first, second);
    EXPECT_NE(first.getImpl()->getUuid(), second.getImpl()->getUuid());
    // Only a nil UUID is replaced. A given one is used unchanged, which makes the caller
    // responsible for its being free in the model.
    const auto given = uuidOf("99999999-8888-4777-8666-555555555555");
    EXPECT_EQ(b.create(given).getImpl()->getUuid(), given);
}

TYPED_TEST(BuilderTest, BaseCommandValuesTakenByTheBaseCommandsPart) {
    using X = TypeParam;
    Model model = Model::create();
    typename X::Builder b(model);
    auto* r = MetaPackageDiagramRegistry::getInstance();
    const Value description = boxed(u"String", std::u16string(u"built"));
    // The class's part takes none of them, the base command's part each.
    EXPECT_EQ(b.X::Impl::BuilderImpl::doSetOrAdd(r->m_Command_description, description), -1);
    // The qualified name switches off virtual dispatch, so the answer is that of this part alone.
    // A part answers the index of the property it took, here 1, or -1 if it took nothing.
    EXPECT_EQ(b.Command::Impl::BuilderImpl::doSetOrAdd(r->m_Command_description, description), 1);
    EXPECT_TRUE(b.wasSet().none());  // doSetOrAdd itself records nothing
    // setOrAdd also sets the bit for the index that the taking part answered. description gives
    // bit 1, and mergeable and commandSource account for bits 0 and 3.
    b.setOrAdd(r->m_Command_description, description);
    b.setOrAdd(r->m_Command_mergeable, boxed(u"Boolean", true));
    // An enumeration value is boxed as its number together with the name of its type; the 1 comes
    // back below as CommandSource::User.
    b.setOrAdd(r->m_Command_commandSource, boxed(u"diagram.editor.command.CommandSource", std::uint64_t{1}));
    EXPECT_EQ(b.wasSet().count(), 3u);
    EXPECT_TRUE(b.wasSet().test(0) && b.wasSet().test(1) && b.wasSet().test(3));
    X e(b.create(boost::uuids::uuid{}));
    EXPECT_EQ(e->getDescription(), u"built");
    EXPECT_TRUE(e->getMergeable());
    EXPECT_EQ(e->getCommandSource(), diagram::editor::command::CommandSource::User);
    // The delta was not given to the builder, so its bit is clear and the element keeps its
    // initial empty text.
    EXPECT_EQ(e->getDelta(), u"");
}

TYPED_TEST(BuilderTest, AValueNoPartTakesGoesToTheFrameworkWhichRefusesIt) {
    using X = TypeParam;
    Model model = Model::create();
    typename X::Builder b(model);
    // A property of the test package's meta data: no class of this package has it.
    const Property foreign = MetaPackageQorv_vd_modelHierarchy::getInstance()->m_AnonymousBlockParams_label;
    // The error names the property by its own name, label, as its only argument. It is raised
    // before any bit is set, so a refused call leaves wasSet() as it was.
    Raised r = raisedBy([&] { b.setOrAdd(foreign, boxed(u"String", std::u16string(u"x"))); });
    EXPECT_EQ(r.key, "NoSuchProperty");
    EXPECT_EQ(r.arguments, std::vector<std::u16string>{u"label"});
    EXPECT_TRUE(b.wasSet().none());
}

TYPED_TEST(BuilderTest, ANestedBuilderIsLeftWithTheCaller) {
    using X = TypeParam;
    // The composite's own part does take nested builders for its list, so the refusals expected
    // below would not hold for it. CompositeTest.cpp covers that class.
    if constexpr (std::is_same_v<X, vc::CompositeCommand>) {
        GTEST_SKIP() << "the composite's nested builders come with its own behaviour";
    } else {
        Model model = Model::create();
        typename X::Builder b(model);
        std::unique_ptr<ModelElement::Builder> nested = std::make_unique<vc::ConfigureModel::Builder>(model);
        auto* kept = nested.get();
        const Property any = X::metaClass().getImpl()->getAllProperties().back();
        // The builder is passed as an lvalue unique_ptr, and ownership moves only if a part takes
        // it. After a refusal the caller must still hold the same object, or it would be lost with
        // the failed call.
        EXPECT_EQ(b.X::Impl::BuilderImpl::doSetOrAdd(any, nested), -1);
        EXPECT_EQ(raisedBy([&] { b.setOrAdd(any, nested); }).key, "NoSuchProperty");
        EXPECT_EQ(nested.get(), kept);
        EXPECT_TRUE(b.wasSet().none());
    }
}

TYPED_TEST(BuilderTest, AnUnannouncedCreationAnnouncesNothing) {
    using X = TypeParam;
    WatchedModel w;
    typename X::Builder b(w.model);
    // The UUID is made here rather than left nil so that the model can be asked for exactly this
    // element afterwards.
    const auto uuid = rz::zero::ElementImpl::generateNewUuid();
    // With true as the first argument the element is created but neither reported to listeners nor
    // entered in the model's lookup. Code that passes it has to deal with both itself.
    ModelElement e = b.doCreate(true, uuid);
    ASSERT_TRUE(e);
    EXPECT_TRUE(w.log.made.empty());
    EXPECT_FALSE(w.model.getImpl()->findElement(uuid));
}

TYPED_TEST(BuilderTest, InsideAnOrchestrationTheBuildersElementIsAnsweredAgain) {
    using X = TypeParam;
    WatchedModel w;
    typename X::Builder b(w.model);
    ModelElement first, again;
    {
        // Constructing the Orchestrator attaches it to the builder, and the end of its scope
        // detaches it. In between, create uses this orchestration instead of opening a local one.
        Orchestrator outer(b);
        EXPECT_EQ(b.getOrchestrator(), &outer);
        first = b.create(boost::uuids::uuid{});
        // The orchestration remembers the element under the builder that made it. That is how the
        // second create finds the first element, and why made holds one entry after two calls.
        EXPECT_EQ(outer.getCreatedElement(b), first);
        again = b.create(boost::uuids::uuid{});
        EXPECT_EQ(again, first);
        EXPECT_EQ(w.log.commits, 0);  // nothing is final before the orchestration commits
        // commit has to come before the scope ends. Without it the elements are taken out again,
        // as the next test shows.
        outer.commit();
    }
    EXPECT_EQ(b.getOrchestrator(), nullptr);
    EXPECT_EQ(w.log.made.size(), 1u);
    EXPECT_EQ(w.log.commits, 1);
    EXPECT_TRUE(first);
}

TYPED_TEST(BuilderTest, AnAbandonedOrchestrationTakesItsElementsOutAgain) {
    using X = TypeParam;
    Model model = Model::create();
    typename X::Builder b(model);
    ModelElement e;
    {
        Orchestrator outer(b);
        e = b.create(boost::uuids::uuid{});
        ASSERT_TRUE(e);
    }
    // The handle still points at its Impl, which is why getImpl() can be asked for the UUID on the
    // next line, but it tests false because the element is no longer live.
    EXPECT_FALSE(e);
    EXPECT_FALSE(model.getImpl()->findElement(e.getImpl()->getUuid()));
}

TYPED_TEST(BuilderTest, ABuilderWithoutAModelRaisesUntilItIsGivenOne) {
    using X = TypeParam;
    typename X::Builder b;
    // The number of bits comes from the class and not from the model, so values can be set before
    // a model is given.
    EXPECT_EQ(b.wasSet().size(), X::Impl::PROPERTY_COUNT);
    EXPECT_THROW(b.create(boost::uuids::uuid{}), foundation::core::except::IMsgIDException);
    // doCreate is pinned to the exact exception type, whereas the check on create above accepts
    // any exception that carries a message key.
    EXPECT_THROW(b.doCreate(false, rz::zero::ElementImpl::generateNewUuid()), CannotCreateWithoutModel);
    // A builder given a null Model behaves like one constructed without any.
    typename X::Builder empty{Model()};
    EXPECT_THROW(empty.doCreate(false, rz::zero::ElementImpl::generateNewUuid()), CannotCreateWithoutModel);
    Model model = Model::create();
    b.setModel(model);
    EXPECT_TRUE(b.create(boost::uuids::uuid{}));
}

TEST(Builder, ClassesWithoutOwnPropertiesTakeNothingOfTheirOwn) {
    Model model = Model::create();
    vc::ConfigureModel::Builder configure(model);
    vc::test::Unknown::Builder unknown(model);
    auto* mp = MetaPackageQorvCommands::getInstance();
    // The value suits numGroups, so what makes both parts answer -1 is that the property belongs
    // to another class, not that the value has the wrong type.
    const Value v = Samples<std::uint64_t>::box(3);
    EXPECT_EQ(configure.vc::ConfigureModel::Impl::BuilderImpl::doSetOrAdd(mp->m_AutoGroup_numGroups, v), -1);
    EXPECT_EQ(unknown.vc::test::Unknown::Impl::BuilderImpl::doSetOrAdd(mp->m_AutoGroup_numGroups, v), -1);
}

TEST(Builder, ClassPartsAnswerTheIndexTheyTook) {
    Model model = Model::create();
    vc::ReorderNodes::Builder b(model);
    auto* mp = MetaPackageQorvCommands::getInstance();
    // Calling through the class's part shows its own answers. The class's properties are numbered
    // from 5: nodes 5, target 6, before 7 and into 8.
    auto& values = static_cast<vc::ReorderNodes::Impl::BuilderImpl&>(b);
    EXPECT_EQ(
        values.doSetOrAdd(mp->m_ReorderNodes_target,
                          Samples<boost::uuids::uuid>::box(uuidOf("11111111-2222-4333-8444-555555555555"))),
        6);
    EXPECT_EQ(values.doSetOrAdd(mp->m_ReorderNodes_before, Samples<bool>::box(true)), 7);
    EXPECT_EQ(values.doSetOrAdd(mp->m_ReorderNodes_into, Samples<bool>::box(true)), 8);
    EXPECT_EQ(
        values.doSetOrAdd(mp->m_ReorderNodes_nodes,
                          Samples<boost::uuids::uuid>::box(uuidOf("11111111-2222-4333-8444-555555555555"))),
        5);
    // AutoGroup has a property called nodes too, and the value is the same as the one just taken.
    // It is still refused, because properties are matched by identity and not by name.
    EXPECT_EQ(values.doSetOrAdd(mp->m_AutoGroup_nodes, Samples<boost::uuids::uuid>::box(
                                                           uuidOf("11111111-2222-4333-8444-555555555555"))),
              -1);
    // Stored, but not recorded: get answers the initial values.
    EXPECT_FALSE(values.getBefore());
    EXPECT_TRUE(b.wasSet().none());
}

TEST(Builder, TypedSequenceOperationsReachTheElementOnlyOnceTheBitIsSet) {
    Model model = Model::create();
    const auto a = uuidOf("11111111-2222-4333-8444-555555555555");
    const auto b2 = uuidOf("aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee");
    vc::AutoGroup::Builder b(model);
    b.doAddNodes(a);
    // Both forms append, and duplicates are kept in order: a, then b2 and a, makes {a, b2, a}.
    b.doAddNodes({b2, a});
    vc::AutoGroup unset(b.create(boost::uuids::uuid{}));
    EXPECT_TRUE(unset->getNodes().empty());
    EXPECT_FALSE(unset->hasNodes());

    // 6 is the index of nodes in AutoGroup. Setting the bit by hand does what setOrAdd would have
    // done, and the values added earlier now reach the next element created.
    b.wasSet().set(6);
    vc::AutoGroup set(b.create(boost::uuids::uuid{}));
    EXPECT_EQ(set->getNodes().m_values, (std::vector<boost::uuids::uuid>{a, b2, a}));

    // Clearing after values were set keeps the bit: the element's sequence is made empty.
    b.doClearNodes();
    EXPECT_TRUE(b.wasSet().test(6));
    vc::AutoGroup cleared(b.create(boost::uuids::uuid{}));
    EXPECT_TRUE(cleared->getNodes().empty());
    EXPECT_NE(&cleared->getNodes(), nullptr);
}

TEST(Builder, OptionalValuesByCount) {
    Model model = Model::create();
    auto* mp = MetaPackageQorvCommands::getInstance();
    vc::AutoGroup::Builder b(model);
    // Setting an empty value is different from setting nothing: bit 7 is recorded although the
    // element ends up without a parent.
    b.setOrAdd(mp->m_AutoGroup_parent, Value::emptyOf(typeNamed(u"UUID")));
    EXPECT_TRUE(b.wasSet().test(7));
    EXPECT_FALSE(vc::AutoGroup(b.create(boost::uuids::uuid{}))->getParent());
    const auto a = uuidOf("11111111-2222-4333-8444-555555555555");
    // An optional property holds at most one value, so this one replaces the empty value set
    // before.
    b.setOrAdd(mp->m_AutoGroup_parent, Samples<boost::uuids::uuid>::box(a));
    EXPECT_EQ(vc::AutoGroup(b.create(boost::uuids::uuid{}))->getParent(),
              boost::optional<boost::uuids::uuid>(a));

    vc::CreateEvent::Builder c(model);
    c.setOrAdd(mp->m_CreateEvent_scope, Samples<core::EventScope>::box(core::EventScope::Local));
    EXPECT_EQ(vc::CreateEvent(c.create(boost::uuids::uuid{}))->getScope(),
              boost::optional<core::EventScope>(core::EventScope::Local));
}

TEST(Builder, UnsetEnumerationsAreTheirZeroEnumeratorNotTheSchemaDefault) {
    Model model = Model::create();
    auto* mp = MetaPackageQorvCommands::getInstance();
    // This guards the comparison below. Only while the schema's default is Auto does reading
    // Direct prove that the builder ignores that default.
    ASSERT_EQ(*mp->m_ChangeConnectionSpec_spec.getImpl()->getDefaultValue(), u"Auto");
    EXPECT_EQ(vc::ChangeConnectionSpec(vc::ChangeConnectionSpec::Builder(model).create({}))->getSpec(),
              core::ConnectionSpec::Direct);
    EXPECT_EQ(vc::UpdateEventScope(vc::UpdateEventScope::Builder(model).create({}))->getScope(),
              core::EventScope::Local);
}

TEST(Builder, ValuesLiveOnAfterCreation) {
    Model model = Model::create();
    auto* mp = MetaPackageQorvCommands::getInstance();
    vc::RenameEvent::Builder b(model);
    b.setOrAdd(mp->m_RenameEvent_name, Samples<std::u16string>::box(u"kept"));
    // Creation reads the builder's values and bits without consuming them, so one builder can make
    // several elements that share values but not identity.
    vc::RenameEvent first(b.create({}));
    EXPECT_EQ(b.getName(), u"kept");
    EXPECT_TRUE(b.wasSet().test(6));
    vc::RenameEvent second(b.create({}));
    EXPECT_EQ(second->getName(), u"kept");
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace cmdtest
