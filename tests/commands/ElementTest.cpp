// Every command class as an element: creation, handles, meta-classes, the
// identity object, index lookup, forwarding to the base command, the
// invalidation hook, and proxies. One typed test over all 26 classes.
#include "Support.hpp"

#include "schema/errors/Messages.hpp"

#include <set>

namespace cmdtest {
namespace {

// The fixture holds no state. Each test below is instantiated once per class in AllClasses and
// makes its own model, so what the instantiations share is what is static: the meta-classes, the
// invalidation hook and the list of its calls.
template <class X>
class ElementTest : public ::testing::Test {};
TYPED_TEST_SUITE(ElementTest, AllClasses, ClassNames);

// Creation outside a transaction is a complete step: one announcement, one commit, and no
// transaction left open. The initial values are not reported as modifications, so a listener
// learns of a new element from the announcement alone.
TYPED_TEST(ElementTest, CreateAnnouncesOnceCommitsOnceAndKeepsTheUuid) {
    using X = TypeParam;
    WatchedModel w;
    const auto uuid = uuidOf("01234567-89ab-4cde-8f01-23456789abcd");
    X e = X::create(w.model, uuid);
    ASSERT_TRUE(e);
    EXPECT_EQ(w.log.made, std::vector<const ModelElement::Impl*>{e.getImpl()});
    EXPECT_EQ(w.log.commits, 1);
    EXPECT_TRUE(w.log.modifications.empty());
    EXPECT_FALSE(w.model.getImpl()->inTransaction());
    EXPECT_EQ(e.getImpl()->getUuid(), uuid);
    EXPECT_EQ(w.model.getImpl()->findElement(uuid), e);
    EXPECT_EQ(e.getImpl()->getModel(), w.model);
}

// A nil uuid is taken as given and not replaced by a generated one.
TYPED_TEST(ElementTest, CreateKeepsTheNilUuid) {
    using X = TypeParam;
    Model model = Model::create();
    X e = X::create(model, boost::uuids::uuid{});
    EXPECT_TRUE(e.getImpl()->getUuid().is_nil());
}

TYPED_TEST(ElementTest, CreateWithoutModelRaises) {
    using X = TypeParam;
    EXPECT_THROW(X::create(Model(), rz::zero::ElementImpl::generateNewUuid()),
                 foundation::core::except::Exception<rz0::messages::CannotCreateWithoutModel>);
}

TYPED_TEST(ElementTest, BaseCommandValuesAtConstruction) {
    using X = TypeParam;
    Model model = Model::create();
    X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    EXPECT_EQ(e->getCommandSource(), diagram::editor::command::CommandSource::Unknown);
    EXPECT_EQ(e->getDescription(), u"");
    EXPECT_EQ(e->getDelta(), u"");
    EXPECT_FALSE(e->getMergeable());
    EXPECT_EQ(e->getTimestamp(), 0u);
    EXPECT_FALSE(e.getImpl()->isProxy());
}

TYPED_TEST(ElementTest, HandleReferencesAndValidity) {
    using X = TypeParam;
    X empty;
    EXPECT_FALSE(empty);
    // On an empty handle both calls must do nothing, as there is no element whose count could
    // change.
    empty.addRef();
    empty.removeRef();
    EXPECT_EQ(empty.getImpl(), nullptr);

    Model model = Model::create();
    X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    // The later counts are compared with this one and not with a fixed number, so the test does
    // not depend on who else holds a reference.
    const auto before = e.getImpl()->refCount();
    e.addRef();
    EXPECT_EQ(e.getImpl()->refCount(), before + 1);
    e.removeRef();
    EXPECT_EQ(e.getImpl()->refCount(), before);
    {
        X copy = e;
        EXPECT_EQ(e.getImpl()->refCount(), before + 1);
        EXPECT_EQ(copy, e);
    }
    EXPECT_EQ(e.getImpl()->refCount(), before);
    // This() gives a handle that lives until the end of the statement; the count on the next line
    // shows that its reference was given back.
    EXPECT_EQ(e->This(), e);
    EXPECT_EQ(e.getImpl()->refCount(), before);

    rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
    e.getImpl()->destroy();
    // The destruction has to be committed before the check, because a transaction that ends
    // without a commit rolls back and the element would be valid again.
    t.commit();
    EXPECT_FALSE(e);
    EXPECT_NE(e.getImpl(), nullptr);  // the handle keeps its pointer
}

TYPED_TEST(ElementTest, MetaClassIsTheSchemasAndTheElementsOwn) {
    using X = TypeParam;
    const Class& cls = X::metaClass();
    ASSERT_TRUE(cls);
    // Addresses are compared, not values: metaClass() has to return the same object on each call,
    // and the element has to refer to that object too.
    EXPECT_EQ(&X::metaClass(), &cls);
    const std::string dotted = cls.getImpl()->getDottedName();
    EXPECT_EQ(MetaRegistry::getInstance()->getClassByName(dotted), cls);
    Model model = Model::create();
    X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    EXPECT_EQ(&e.getImpl()->getMetaClass(), &cls);
    EXPECT_TRUE(cls.getImpl()->conformsTo(Type(Command::metaClass())));
    // PROPERTY_COUNT includes the five properties inherited from the base command, so a class with
    // two of its own has 7.
    EXPECT_EQ(X::Impl::PROPERTY_COUNT, 5 + cls.getImpl()->getOwnedProperties().size());
}

TYPED_TEST(ElementTest, PropertyByIndexCoversEveryIndexOfTheClass) {
    using X = TypeParam;
    Model model = Model::create();
    X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    const Class& cls = X::metaClass();
    std::vector<Property> expected = cls.getImpl()->getAllProperties();
    // This has to stop the test on a mismatch, since the loop uses PROPERTY_COUNT as its bound
    // while reading `expected`.
    ASSERT_EQ(expected.size(), X::Impl::PROPERTY_COUNT);
    for (std::uint64_t i = 0; i < X::Impl::PROPERTY_COUNT; ++i) {
        Property p = e.getImpl()->getPropertyByIndex(i);
        ASSERT_TRUE(p) << i;
        EXPECT_EQ(p.getImpl()->getIndex(), i);
        // getAllProperties() is expected in index order, the base command's properties first, so a
        // position in the list is also the property's index.
        EXPECT_EQ(p, expected[i]);
    }
    // Past the class's last index the base command answers: no property.
    EXPECT_FALSE(e.getImpl()->getPropertyByIndex(X::Impl::PROPERTY_COUNT).getImpl());
}

TYPED_TEST(ElementTest, BaseCommandPropertiesAreForwarded) {
    using X = TypeParam;
    WatchedModel w;
    X e = X::create(w.model, rz::zero::ElementImpl::generateNewUuid());
    auto* r = MetaPackageDiagramRegistry::getInstance();
    // Creation has already written to the log; from here on it holds the three setter calls alone.
    w.log.clear();
    e.getImpl()->setPropertyValue(r->m_Command_description, boxed(u"String", std::u16string(u"moved")),
                                  Tag::PUBLIC_ACCESS);
    // An enumeration value travels as its number under the enumeration's type name: 2 is read back
    // as CommandSource::Script below.
    e.getImpl()->setPropertyValue(r->m_Command_commandSource,
                                  boxed(u"diagram.editor.command.CommandSource", std::uint64_t{2}),
                                  Tag::PUBLIC_ACCESS);
    e.getImpl()->setPropertyValue(r->m_Command_timestamp, boxed(u"UInteger64", std::uint64_t{99}),
                                  Tag::PUBLIC_ACCESS);
    EXPECT_EQ(e->getDescription(), u"moved");
    EXPECT_EQ(e->getCommandSource(), diagram::editor::command::CommandSource::Script);
    EXPECT_EQ(e->getTimestamp(), 99u);
    // The log keeps the order of the calls, not of the indices: description is 1, commandSource 0
    // and timestamp 4.
    EXPECT_EQ(w.log.indices(), (std::vector<std::uint64_t>{1, 0, 4}));
    // delta was not set here and is still the empty string, yet it counts as having a value.
    EXPECT_TRUE(e.getImpl()->hasPropertyValue(r->m_Command_delta, Tag::PUBLIC_ACCESS));
    Value d = e.getImpl()->getPropertyValue(r->m_Command_description, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(d.getValue<std::u16string>(), u"moved");
    Value s = e.getImpl()->getPropertyValue(r->m_Command_commandSource, Tag::PUBLIC_ACCESS);
    EXPECT_EQ(s.getType(), Type(r->m_CommandSource));
    EXPECT_EQ(s.getValue<std::uint64_t>(), 2u);
    // Indices 0 to 4 belong to the base command in every class, so a class's own properties start
    // at 5.
    for (std::uint64_t i = 0; i < 5; ++i)
        EXPECT_EQ(e.getImpl()->getPropertyByIndex(i).getImpl()->getIndex(), i);
}

TYPED_TEST(ElementTest, PropertiesOfOtherClassesGoToTheFramework) {
    using X = TypeParam;
    Model model = Model::create();
    X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    // A property of another class of the package: AutoGroup's, or BindEvent's for AutoGroup.
    auto* mp = MetaPackageQorvCommands::getInstance();
    // The property has to be foreign to X. numGroups serves for all classes but AutoGroup, which
    // owns it and therefore gets BindEvent's property.
    const Property& other =
        std::is_same_v<X, vc::AutoGroup> ? mp->m_BindEvent_event : mp->m_AutoGroup_numGroups;
    for (auto call : std::vector<std::function<void()>>{
             [&] { e.getImpl()->hasPropertyValue(other, Tag::PUBLIC_ACCESS); },
             [&] { e.getImpl()->getPropertyValue(other, Tag::PUBLIC_ACCESS); },
             [&] {
                 // The same integer is passed for either choice of `other`; the error expected
                 // below concerns the property, not the value.
                 e.getImpl()->setPropertyValue(other, Samples<std::uint64_t>::box(1), Tag::PUBLIC_ACCESS);
             }}) {
        Raised r = raisedBy(call);
        EXPECT_EQ(r.catalog, "rz0:messages");
        EXPECT_EQ(r.key, "NoSuchProperty");
    }
}

namespace hook {
// The hook is registered as a plain function, which cannot capture a test's locals, so the calls
// are collected at namespace scope. The list outlives each test and has to be cleared before use.
std::vector<std::pair<rz::zero::ElementImpl*, rz::zero::AbstractOwnedCollection*>> calls;
void record(rz::zero::ElementImpl* e, rz::zero::AbstractOwnedCollection* c) { calls.emplace_back(e, c); }
}  // namespace hook

TYPED_TEST(ElementTest, InvalidationCallsTheHookOnlyForAClassWithACollection) {
    using X = TypeParam;
    Model model = Model::create();
    X e = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    hook::calls.clear();
    e.getImpl()->invalidate();  // no hook set: nothing to call
    EXPECT_FALSE(e);
    X f = X::create(model, rz::zero::ElementImpl::generateNewUuid());
    // The hook is static and applies to elements of every class. It is taken out again right after
    // the call, so that later tests do not run with it.
    rz::zero::ElementImpl::m_callback.store(&hook::record);
    f.getImpl()->invalidate();
    rz::zero::ElementImpl::m_callback.store(nullptr);
    EXPECT_FALSE(f);

    // The expected collection is looked up through the schema, so the test needs no list of the
    // classes that have one. The lookup runs after the invalidation: the element still gives
    // access to its collection then, and the address can be compared with the one the hook
    // received.
    rz::zero::AbstractOwnedCollection* collection = nullptr;
    for (const Property& p : X::metaClass().getImpl()->getOwnedProperties())
        if (p.getImpl()->isMultiValued())
            collection = static_cast<rz::zero::AbstractOwnedCollection*>(
                f.getImpl()->getPropertyValue(p, Tag::NO_PROXY_RESOLVE).getPayload());
    if (collection) {
        // Exactly one call is expected, for `f`; `e` was invalidated before the hook was set and
        // must not appear.
        ASSERT_EQ(hook::calls.size(), 1u);
        EXPECT_EQ(hook::calls[0].first, f.getImpl());
        EXPECT_EQ(hook::calls[0].second, collection);
    } else {
        EXPECT_TRUE(hook::calls.empty());
    }
}

// The counterpart of the creation test: a proxy stands for an element of another model, so the
// handle is valid and knows its uuid, but the model neither announces it nor finds it by that
// uuid.
TYPED_TEST(ElementTest, AProxyMadeByTheBuilderIsNotAnnounced) {
    using X = TypeParam;
    WatchedModel w;
    X p = proxyOf<X>(w.model);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p.getImpl()->isProxy());
    EXPECT_EQ(p.getImpl()->getProxyId()->elementId().modelId, u"elsewhere");
    EXPECT_EQ(boost::uuids::to_string(p.getImpl()->getUuid()), "0f0e0d0c-0b0a-4909-8807-060504030201");
    EXPECT_TRUE(w.log.made.empty());
    EXPECT_FALSE(w.model.getImpl()->findElement(p.getImpl()->getUuid()));
}

TEST(Element, TheCompositeRefusesItsCommandsOnAProxyButAnswersWhetherItHasAny) {
    Model model = Model::create();
    vc::CompositeCommand proxy = proxyOf<vc::CompositeCommand>(model);
    // Asking whether there are commands is answered with false, while fetching the collection
    // raises, even through the reading getter. Code that may meet a proxy can therefore ask first.
    EXPECT_FALSE(proxy->hasCommands());
    EXPECT_THROW(proxy->getCommands(), foundation::core::except::Exception<rz0::messages::CannotModifyProxy>);
    EXPECT_THROW(proxy->getCommandsMutable(),
                 foundation::core::except::Exception<rz0::messages::CannotModifyProxy>);
    vc::CompositeCommand real = vc::CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    // Both getters return the same collection, so a change made through the mutable one shows in
    // the other.
    EXPECT_EQ(&real->getCommands(), &real->getCommandsMutable());
    // The list may hold a command twice, and it contains its commands instead of merely referring
    // to them.
    EXPECT_FALSE(real->getCommands().isUnique());
    EXPECT_TRUE(real->getCommands().isComposite());
}

TEST(Element, IdentityObjectsAreStableAndDistinctPerClass) {
    std::set<const void*> seen;
    vc::AllClasses::forEach([&](auto cls) {
        using X = typename decltype(cls)::type;
        EXPECT_EQ(X::Uuid(), X::Uuid());
        seen.insert(X::Uuid());
    });
    // Two classes that shared an identity object would make the set smaller than the number of
    // classes. One null among otherwise distinct addresses would still give the full size, hence
    // the separate check for it.
    EXPECT_EQ(seen.size(), vc::AllClasses::size);
    EXPECT_EQ(seen.count(nullptr), 0u);
}

TEST(Element, AnElementThatOutlivesItsModelRefusesASetterWithAMessage) {
    // The handle is declared outside the block so that it keeps the element alive when the model's
    // last reference goes at the closing brace.
    vc::RenameGroup e;
    {
        Model model = Model::create();
        e = vc::RenameGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    }
    // The rest depends on this: an element does not keep its model alive.
    ASSERT_FALSE(e.getImpl()->getModel());
    EXPECT_THROW(e->setName(u"x"),
                 foundation::core::except::Exception<rz0::messages::CannotCreateWithoutModel>);
    // The refused setter must leave the old value in place; the call after it relies on the name
    // still being empty.
    EXPECT_EQ(e->getName(), u"");
    // An unchanged value needs no model.
    EXPECT_NO_THROW(e->setName(u""));
}

}  // namespace
}  // namespace cmdtest
