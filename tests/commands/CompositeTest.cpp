// The composite command: its list of contained commands from construction to
// destruction, containment and the upkeep from the other end, destruction of
// what it contains, reflective reads, the builder with nested builders,
// creating a command into it, and the storage of its list.
#include "Support.hpp"

#include "schema/errors/Messages.hpp"

#include <memory>

namespace cmdtest {
namespace {

using vc::CompositeCommand;
using vc::detail::CommandSequence;
using FrameworkStorage = ModelElement::Impl::Storage;
using BaseStorage = Command::Impl::Storage;
using Builder = ModelElement::Builder;
using Uuid = boost::uuids::uuid;

// Two elements of one model cannot share a UUID, since the second creation fails with
// DuplicateElement, so every element made here gets its own.
Uuid fresh() { return rz::zero::ElementImpl::generateNewUuid(); }
const Property& commandsProperty() {
    return MetaPackageQorvCommands::getInstance()->m_CompositeCommand_commands;
}

// This reads m_values directly, which leaves a proxy in the list unresolved. Tests can therefore
// tell a proxy from the element it stands for by comparing Impl addresses.
std::vector<const ModelElement::Impl*> entries(const CommandSequence& s) {
    std::vector<const ModelElement::Impl*> out;
    for (const Command& c : s.m_values) out.push_back(c.getImpl());
    return out;
}
// The handles may be of different classes, since each contributes only its Impl pointer. The
// braces keep the order of the arguments, so the result can be compared with entries() position by
// position.
template <class... E>
std::vector<const ModelElement::Impl*> are(const E&... e) {
    return {e.getImpl()...};
}

// Comparing Impl pointers makes this usable for elements already destroyed: their handles test
// false, but getImpl() still answers. An element the model does not find yields a null pointer and
// so false.
bool inModel(const Model& model, const ModelElement& e) {
    return model.getImpl()->findElement(e.getImpl()->getUuid()).getImpl() == e.getImpl();
}

/// A proxy in `model` standing for `target`, which it resolves to.
template <class X>
X proxyFor(const Model& model, const ModelElement& target) {
    // The proxy's id pairs the model's identity with the target's identifier, and through these
    // two the target is found later.
    typename X::Builder b(model);
    return X(b.createProxy(
        ProxyId(rz::zero::ElementId{model.getImpl()->identity(), target.getImpl()->identifier()})));
}

/// A proxy in `model` standing for an element that is not there.
template <class X>
X danglingProxy(const Model& model) {
    typename X::Builder b(model);
    // A newly generated UUID names no element of the model, so the proxy cannot be resolved. The
    // text is kept in a variable because both iterators below must come from the same string;
    // copying it character by character suffices because UUID text is plain ASCII.
    const std::string id = boost::uuids::to_string(fresh());
    return X(b.createProxy(
        ProxyId(rz::zero::ElementId{model.getImpl()->identity(), std::u16string(id.begin(), id.end())})));
}

/// A builder of a class that makes no commands (the class of all elements).
struct ForeignBuilder : Builder {
    explicit ForeignBuilder(const Model& model) : Builder(model, 0) {}
    const Class& getMetaClass() const override { return ModelElement::metaClass(); }

protected:
    // Reaching this fails the test, so a refusal has to happen before the builder is asked to
    // create anything, not be cleaned up afterwards.
    ModelElement doCreate(bool, const Uuid&) override {
        ADD_FAILURE() << "a refused builder creates nothing";
        return {};
    }
};

/// The sizes of the composite's list each time it announces its index 5.
struct ListAtAnnouncement : rz::zero::ModelListener {
    // This is a reference to the test's handle, so the listener must not outlive it.
    const CompositeCommand& composite;
    std::vector<std::size_t> sizes;
    explicit ListAtAnnouncement(const CompositeCommand& c) : composite(c) {}
    // The size is read during the callback itself. If the announcement comes before the change,
    // the size recorded is still the old one.
    void modifying(ModelElement::Impl& e, std::uint64_t index) override {
        if (&e == composite.getImpl() && index == 5) sizes.push_back(composite->getCommands().size());
    }
};

// w must stay declared before composite: members are initialised in order of declaration, and
// composite is created in w.model.
class Composite : public ::testing::Test {
protected:
    WatchedModel w;
    CompositeCommand composite = CompositeCommand::create(w.model, fresh());

    // The default class has no properties of its own, so tests that only need some command are not
    // affected by anything class-specific.
    template <class X = vc::ConfigureModel>
    X command() {
        return X::create(w.model, fresh());
    }
    CommandSequence& list() { return composite->getCommandsMutable(); }
};

// ---------------------------------------------------------------------------
// The list.

TEST_F(Composite, ItsListExistsFromConstructionAndBelongsToIt) {
    // A composite can come from create or from a builder. The loop below holds both to the same
    // expectations.
    CompositeCommand::Builder b(w.model);
    const CompositeCommand built(b.create(Uuid{}));
    for (const CompositeCommand& c : {composite, built}) {
        // This answers whether the list has entries, not whether it exists: it is false here
        // although getCommands() answers a real list, the same object as getCommandsMutable().
        EXPECT_FALSE(c->hasCommands());
        const CommandSequence& s = c->getCommands();
        EXPECT_EQ(&s, &c->getCommandsMutable());
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(s.getOwner(), c.getImpl());
        EXPECT_EQ(s.getCollectionProperty(), commandsProperty());
        EXPECT_FALSE(s.isUnique());
        EXPECT_TRUE(s.isComposite());
        EXPECT_EQ(s.getInverseProperty(), nullptr);
        EXPECT_NE(s.getGenericInterface(), nullptr);
    }
}

TEST_F(Composite, WhenItGoesAwayItsCommandsAreReleasedAndNoLongerNameIt) {
    // Not announced, so that this handle holds the only reference.
    CompositeCommand loose(new CompositeCommand::Impl(w.model, fresh()));
    vc::ConfigureModel inner = command();
    loose->getCommandsMutable().add(inner);
    // The count is taken after the add, so it includes the reference held by the list. Releasing
    // the list must lower it by exactly one.
    const auto refs = inner.getImpl()->refCount();
    EXPECT_EQ(inner->getContainer(), loose.getImpl());
    // This drops the last reference and destroys the composite. Its commands must have their
    // container cleared at that point, because inner lives on and would otherwise keep a dangling
    // pointer that the next add follows.
    loose.reset();
    EXPECT_EQ(inner.getImpl()->refCount(), refs - 1);
    EXPECT_EQ(inner->getContainer(), nullptr);
    // It can move into another container without looking for the one that went.
    list().add(inner);
    EXPECT_EQ(inner->getContainer(), composite.getImpl());
}

TEST_F(Composite, AProxyRefusesItsListAndCreatesNothingIntoIt) {
    CompositeCommand proxy = proxyOf<CompositeCommand>(w.model);
    // Asking whether there are commands is allowed on a proxy. Getting the list is refused even
    // for reading.
    EXPECT_FALSE(proxy->hasCommands());
    EXPECT_EQ(raisedBy([&] { proxy->getCommands(); }).key, "CannotModifyProxy");
    EXPECT_EQ(raisedBy([&] { proxy->getCommandsMutable(); }).key, "CannotModifyProxy");
    const std::size_t size = w.model.getImpl()->size();
    // The log is cleared and the size noted beforehand, so the checks below show that the refusal
    // created nothing and left no transaction open.
    w.log.clear();
    vc::AutoGroup::Builder b(w.model);
    EXPECT_EQ(raisedBy([&] { proxy->createIntoCommands(Command::BuilderWrapper(b), fresh()); }).key,
              "CannotModifyProxy");
    EXPECT_TRUE(w.log.made.empty());
    EXPECT_EQ(w.model.getImpl()->size(), size);
    EXPECT_FALSE(w.model.getImpl()->inTransaction());
}

// ---------------------------------------------------------------------------
// Containment.

TEST_F(Composite, AnAddedCommandIsContainedAndMovesOutOfItsOldContainerRecorded) {
    vc::AutoGroup a = command<vc::AutoGroup>();
    vc::ConfigureModel b = command();
    list().add(a);
    list().add(b);
    EXPECT_EQ(a->getContainer(), composite.getImpl());
    // The containing property is answered as a pointer to the property's Impl, hence the getImpl()
    // on the expected side.
    EXPECT_EQ(a->getContainingProperty(), commandsProperty().getImpl());

    CompositeCommand other = CompositeCommand::create(w.model, fresh());
    {
        // A transaction that is not committed is rolled back when t goes out of scope; the block
        // relies on that.
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        // This one call makes three changes: a leaves the old list, enters the new one, and gets a
        // new container. All three must be recorded, or the rollback would restore only part of
        // them.
        other->getCommandsMutable().add(a);
        EXPECT_EQ(entries(list()), are(b));
        EXPECT_EQ(entries(other->getCommands()), are(a));
        EXPECT_EQ(a->getContainer(), other.getImpl());
    }
    // Rolled back: both lists and the container are as before.
    EXPECT_EQ(entries(list()), are(a, b));
    EXPECT_TRUE(other->getCommands().empty());
    EXPECT_EQ(a->getContainer(), composite.getImpl());

    // Committed, then undone.
    other->getCommandsMutable().add(a);
    EXPECT_EQ(entries(list()), are(b));
    // With no transaction around it, the add committed by itself as one step, so a single undo
    // brings back both lists and the container. a returns to its old place in front of b.
    ASSERT_TRUE(w.model.getImpl()->undo());
    EXPECT_EQ(entries(list()), are(a, b));
    EXPECT_TRUE(other->getCommands().empty());
    EXPECT_EQ(a->getContainer(), composite.getImpl());

    // Leaving the list leaves the container.
    list().erase(list().begin());
    EXPECT_EQ(a->getContainer(), nullptr);
}

TEST_F(Composite, TheOtherEndAnnouncesIndexFiveBeforeTheListChanges) {
    vc::ConfigureModel a = command(), b = command();
    ListAtAnnouncement seen(composite);
    w.model.getImpl()->addListener(&seen);
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        // inverseAdd changes only this end of the relation. The container of a is left alone, so a
        // caller that wants containment must see to it separately or use the list's own add.
        composite->inverseAdd(a, commandsProperty());
        EXPECT_EQ(entries(list()), are(a));
        EXPECT_EQ(a->getContainer(), nullptr) << "no upkeep of containment";
    }
    ASSERT_FALSE(seen.sizes.empty());
    // The first recorded size is what matters: 0 means listeners were told while a was not yet in
    // the list.
    EXPECT_EQ(seen.sizes.front(), 0u);
    EXPECT_TRUE(list().empty());

    list().add(a);
    list().add(b);
    // The adds just above concern index 5 too, so the record is emptied to leave only what the
    // removal announces.
    seen.sizes.clear();
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        // The list holds a and b when the removal is announced, hence the size 2 expected below,
        // and only b afterwards.
        composite->inverseRemove(a, commandsProperty());
        EXPECT_EQ(entries(list()), are(b));
        EXPECT_EQ(a->getContainer(), composite.getImpl()) << "no upkeep of containment";
    }
    ASSERT_FALSE(seen.sizes.empty());
    EXPECT_EQ(seen.sizes.front(), 2u) << "announced before the removal";
    EXPECT_EQ(entries(list()), are(a, b)) << "rolled back";

    {
        // The same removal is committed this time, so the rollback no longer applies and undo has
        // to restore a at its old position.
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        composite->inverseRemove(a, commandsProperty());
        t.commit();
    }
    EXPECT_EQ(entries(list()), are(b));
    ASSERT_TRUE(w.model.getImpl()->undo());
    EXPECT_EQ(entries(list()), are(a, b)) << "undone";
    // The listener is a local of this test while the model belongs to the fixture and lives
    // longer. Left registered, it would be called after its destruction.
    w.model.getImpl()->removeListener(&seen);

    // Any other property goes to the base command, which keeps nothing of it.
    w.log.clear();
    composite->inverseAdd(a, MetaPackageDiagramRegistry::getInstance()->m_Command_description);
    composite->inverseRemove(b, MetaPackageDiagramRegistry::getInstance()->m_Command_description);
    EXPECT_EQ(entries(list()), are(a, b));
    EXPECT_TRUE(w.log.modifications.empty());
}

TEST_F(Composite, DisassociatingDropsTheList) {
    list().add(command());
    list().add(command());
    // The list is checked while t is still open, because its end without a commit rolls the change
    // back.
    rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
    composite->basicDisassociateAll();
    EXPECT_TRUE(list().empty());
}

// ---------------------------------------------------------------------------
// Destruction.

TEST_F(Composite, DestroyingItDestroysWhatItContainsAndDropsProxies) {
    // The arrangement has two levels: the composite holds real, nested and proxy, and nested holds
    // inner. Destroying the composite must therefore cascade through nested to reach inner.
    vc::AutoGroup real = command<vc::AutoGroup>();
    CompositeCommand nested = CompositeCommand::create(w.model, fresh());
    vc::ConfigureModel inner = command();
    nested->getCommandsMutable().add(inner);
    // This proxy stands for no element, so destruction has nothing to resolve it to and must
    // simply let it go.
    vc::ConfigureModel proxy = danglingProxy<vc::ConfigureModel>(w.model);
    list().add(real);
    list().add(nested);
    list().add(proxy);
    // destroy and destroyRecursively must have the same effect on the contents. The second pass
    // starts from what the first one's rollback restored, so an incomplete rollback would show
    // there as well.
    for (bool recursively : {false, true}) {
        SCOPED_TRACE(recursively);
        {
            rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
            if (recursively)
                composite->destroyRecursively();
            else
                composite->destroy();
            for (const ModelElement& gone : std::vector<ModelElement>{composite, real, nested, inner}) {
                EXPECT_FALSE(gone);
                EXPECT_FALSE(inModel(w.model, gone));
            }
            EXPECT_TRUE(proxy) << "a proxy is only dropped";
            EXPECT_TRUE(composite->getCommands().empty());
            EXPECT_TRUE(nested->getCommands().empty());
        }
        // Rolled back, everything is there again as it was.
        for (const ModelElement& back : std::vector<ModelElement>{composite, real, nested, inner}) {
            EXPECT_TRUE(back);
            EXPECT_TRUE(inModel(w.model, back));
        }
        // Restoring includes the order of the entries, the list of the nested composite and,
        // below, the container of the dropped proxy.
        EXPECT_EQ(entries(list()), are(real, nested, proxy));
        EXPECT_EQ(entries(nested->getCommands()), are(inner));
        EXPECT_EQ(proxy->getContainer(), composite.getImpl());
    }
}

TEST_F(Composite, AContainmentCycleIsRefusedAndLeavesTheListsAsTheyWere) {
    CompositeCommand other = CompositeCommand::create(w.model, fresh());
    CompositeCommand below = CompositeCommand::create(w.model, fresh());
    list().add(other);
    other->getCommandsMutable().add(below);
    struct Case {
        const char* label;
        CompositeCommand into;
    };
    for (const Case& c :
         {Case{"itself", composite}, Case{"its content", other}, Case{"its content's content", below}}) {
        SCOPED_TRACE(c.label);
        // The chain is composite, other, below. Adding composite to below, for instance, would
        // close it to composite, other, below, composite, so the check has to look at all the
        // containers above the target list and not just at the nearest.
        const Raised r = raisedBy([&] { c.into->getCommandsMutable().add(composite); });
        EXPECT_EQ(r.key, "CyclicContainment");
        // The refusal must come before any list or container is touched; a half-finished move
        // would show in one of these checks.
        EXPECT_EQ(entries(list()), are(other));
        EXPECT_EQ(entries(other->getCommands()), are(below));
        EXPECT_TRUE(below->getCommands().empty());
        EXPECT_EQ(composite->getContainer(), nullptr);
        EXPECT_EQ(below->getContainer(), other.getImpl());
    }
    // Moving a content up is no cycle.
    list().add(below);
    // The move takes below out of other's list and appends it here, giving other, then below.
    EXPECT_EQ(entries(list()), are(other, below));
    EXPECT_TRUE(other->getCommands().empty());
}

// ---------------------------------------------------------------------------
// Reflective reads.

TEST_F(Composite, TheReflectiveReadResolvesProxiesUnlessAskedNotTo) {
    vc::ConfigureModel target = command();
    vc::ConfigureModel proxy = proxyFor<vc::ConfigureModel>(w.model, target);
    list().basicAdd(proxy);
    // These reads must come before the one with PUBLIC_ACCESS, which replaces the proxy in the
    // list itself. After that there would be no proxy left to observe.
    for (const Tag* tag : {&Tag::NO_PROXY_RESOLVE, &Tag::IN_MEMORY_ONLY}) {
        Value v = composite->getPropertyValue(commandsProperty(), *tag);
        // The payload is an untyped pointer to the list's AbstractOwnedCollection part. The cast
        // to that base has to come before the one to void, since the two addresses may differ, and
        // a reader must cast back to the same type.
        EXPECT_EQ(v.getPayload(),
                  static_cast<const void*>(static_cast<const rz::zero::AbstractOwnedCollection*>(&list())));
        EXPECT_EQ(entries(list()), are(proxy));
    }
    // Asking for presence does not resolve the proxy; the read that follows does.
    EXPECT_TRUE(composite->hasPropertyValue(commandsProperty(), Tag::PUBLIC_ACCESS)) << "a proxy counts";
    Value v = composite->getPropertyValue(commandsProperty(), Tag::PUBLIC_ACCESS);
    EXPECT_TRUE(v.getMeta().isCollection());
    EXPECT_EQ(v.getMeta().getProperty(), commandsProperty());
    // Without a deleter the value only borrows the list. It must not be used after the composite
    // is gone.
    EXPECT_EQ(v.deleter(), nullptr);
    // The resolved element has taken the proxy's place in the list, so later reads no longer meet
    // the proxy.
    EXPECT_EQ(entries(list()), are(target));
    EXPECT_EQ(composite->getPropertyByIndex(5), commandsProperty());
}

// ---------------------------------------------------------------------------
// The builder.

/// A builder of every class of the package, from its class's factory.
std::vector<std::unique_ptr<Builder>> buildersOfEveryClass(const Model& model) {
    std::vector<std::unique_ptr<Builder>> out;
    // The lambda is called once per class with a tag object. Only the tag's type is used, to name
    // the class whose registered factory makes the builder.
    vc::AllClasses::forEach([&](auto cls) {
        out.push_back(decltype(cls)::type::metaClass().getImpl()->instantiateBuilder(model));
    });
    return out;
}

TEST_F(Composite, ItsBuilderTakesANestedBuilderOfEveryCommandClassForItsList) {
    CompositeCommand::Builder b(w.model);
    std::vector<const Builder*> taken;
    for (std::unique_ptr<Builder>& nested : buildersOfEveryClass(w.model)) {
        ASSERT_TRUE(nested);
        // The address is noted before the call because the unique_ptr is empty once the builder
        // has been taken.
        const Builder* kept = nested.get();
        EXPECT_EQ(b.CompositeCommand::Impl::BuilderImpl::doSetOrAdd(commandsProperty(), nested), 5);
        EXPECT_FALSE(nested);
        taken.push_back(kept);
    }
    ASSERT_EQ(b.nestedBuilders().size(), vc::AllClasses::size);
    // The builders are kept in the order they were given, which is also the order in which their
    // commands are created.
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(b.nestedBuilders()[i].get(), taken[i]);
    EXPECT_TRUE(b.wasSet().none()) << "the value part records nothing";

    // Through setOrAdd the index is recorded.
    std::unique_ptr<Builder> one = std::make_unique<vc::AutoGroup::Builder>(w.model);
    // The argument must be a unique_ptr to the framework's Builder, since the parameter is a
    // reference through which ownership is taken.
    b.setOrAdd(commandsProperty(), one);
    EXPECT_FALSE(one);
    EXPECT_TRUE(b.wasSet().test(5));
    EXPECT_EQ(b.wasSet().count(), 1u);
    b.doClearCommands();
    EXPECT_TRUE(b.nestedBuilders().empty());
    b.doAddCommands(nullptr);
    EXPECT_TRUE(b.nestedBuilders().empty()) << "an empty builder is not kept";
}

TEST_F(Composite, ItsBuilderLeavesEveryOtherNestedBuilderWithTheCaller) {
    CompositeCommand::Builder b(w.model);
    struct Case {
        const char* label;
        Property property;
        // This member makes Case movable but not copyable.
        std::unique_ptr<Builder> nested;
    };
    // A plain array initialises each entry in place. A vector filled from a braced list would have
    // to copy the entries, which the unique_ptr forbids.
    Case cases[] = {
        {"a class that makes no commands", commandsProperty(), std::make_unique<ForeignBuilder>(w.model)},
        {"another property", MetaPackageDiagramRegistry::getInstance()->m_Command_description,
         std::make_unique<vc::ConfigureModel::Builder>(w.model)},
        {"another class's list", ownProperty(vc::AutoGroup::metaClass(), "nodes"),
         std::make_unique<vc::ConfigureModel::Builder>(w.model)},
        {"no builder", commandsProperty(), nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Builder* kept = c.nested.get();
        // For the composite to take it, the builder must exist, must make a command, and must come
        // with the commands property. Each case breaks one of these. With no builder both pointers
        // are null, so there the -1 is the telling check.
        EXPECT_EQ(b.CompositeCommand::Impl::BuilderImpl::doSetOrAdd(c.property, c.nested), -1);
        EXPECT_EQ(c.nested.get(), kept);
        // Nothing takes it on the way down: the framework refuses it.
        EXPECT_EQ(raisedBy([&] { b.setOrAdd(c.property, c.nested); }).key, "NoSuchProperty");
        EXPECT_EQ(c.nested.get(), kept);
    }
    // Eight refused calls, two for each case, must have left nothing behind in the builder.
    EXPECT_TRUE(b.nestedBuilders().empty());
    EXPECT_TRUE(b.wasSet().none());
}

TEST_F(Composite, BuildingCreatesTheNestedCommandsInOrderUnderFreshUuids) {
    CompositeCommand::Builder b(w.model);
    std::unique_ptr<Builder> first = std::make_unique<vc::AutoGroup::Builder>(w.model);
    // Values for a nested command go into its builder before the builder is handed over, because
    // the local pointer is empty afterwards.
    first->setOrAdd(ownProperty(vc::AutoGroup::metaClass(), "numGroups"), Samples<std::uint64_t>::box(3));
    // Created on its own, this builder would raise CannotCreateWithoutModel. As a nested builder
    // it works in the composite's model, which the inModel check below confirms.
    std::unique_ptr<Builder> second = std::make_unique<vc::ConfigureModel::Builder>();  // no model of its own
    second->setOrAdd(MetaPackageDiagramRegistry::getInstance()->m_Command_description,
                     Samples<std::u16string>::box(u"x"));
    b.setOrAdd(commandsProperty(), first);
    b.setOrAdd(commandsProperty(), second);
    w.log.clear();

    const CompositeCommand built(b.create(Uuid{}));
    const CommandSequence& made = built->getCommands();
    // This has to stop the test if it fails, since the next lines index the first two entries.
    ASSERT_EQ(made.size(), 2u);
    const vc::AutoGroup a(made.m_values[0]);
    const vc::ConfigureModel c(made.m_values[1]);
    EXPECT_EQ(a.getImpl()->getMetaClass(), vc::AutoGroup::metaClass());
    EXPECT_EQ(a->getNumGroups(), 3u);
    EXPECT_EQ(c.getImpl()->getMetaClass(), vc::ConfigureModel::metaClass());
    EXPECT_EQ(c->getDescription(), u"x");
    for (const ModelElement& e : std::vector<ModelElement>{built, a, c}) {
        EXPECT_FALSE(e.getImpl()->getUuid().is_nil());
        EXPECT_TRUE(inModel(w.model, e));
    }
    EXPECT_NE(a.getImpl()->getUuid(), c.getImpl()->getUuid());
    EXPECT_EQ(a->getContainer(), built.getImpl());
    EXPECT_EQ(c->getContainer(), built.getImpl());
    // The composite is announced first and its commands after it, in list order.
    EXPECT_EQ(w.log.made, are(built, a, c));
    EXPECT_EQ(w.log.commits, 1) << "one orchestrated creation";
    EXPECT_EQ(b.nestedBuilders().size(), 2u) << "the builders stay";

    // Again: new commands, new UUIDs.
    const CompositeCommand again(b.create(Uuid{}));
    ASSERT_EQ(again->getCommands().size(), 2u);
    EXPECT_NE(again->getCommands().m_values[0].getImpl(), a.getImpl());
    // The nested builders are used again on each creation, but their elements are not: the second
    // composite must not share commands with the first.
    EXPECT_NE(again->getCommands().m_values[0].getImpl()->getUuid(), a.getImpl()->getUuid());
}

TEST_F(Composite, NestedCompositesCascadeAndUnrecordedBuildersCreateNothing) {
    CompositeCommand::Builder outer(w.model);
    // middle keeps its concrete type for now because setOrAdd is called on it before it is handed
    // over.
    auto middle = std::make_unique<CompositeCommand::Builder>(w.model);
    std::unique_ptr<Builder> leaf = std::make_unique<vc::ConfigureModel::Builder>(w.model);
    middle->setOrAdd(commandsProperty(), leaf);
    // setOrAdd takes a reference to a unique_ptr of the framework's Builder, and a unique_ptr of a
    // derived type cannot bind to that. Hence the move into a pointer of the base type.
    std::unique_ptr<Builder> nested = std::move(middle);
    outer.setOrAdd(commandsProperty(), nested);
    // One create works down the chain: outer makes middle's composite, and that composite's
    // creation makes the leaf command.
    const CompositeCommand built(outer.create(Uuid{}));
    ASSERT_EQ(built->getCommands().size(), 1u);
    const CompositeCommand inner(built->getCommands().m_values[0]);
    ASSERT_EQ(inner->getCommands().size(), 1u);
    EXPECT_EQ(inner->getCommands().m_values[0]->getContainer(), inner.getImpl());

    // Builders added with the typed operation alone are not recorded as set.
    CompositeCommand::Builder quiet(w.model);
    // doAddCommands stores the builder without setting bit 5, and creation goes by that bit. The
    // composite comes out empty and the model grows by one element, not two.
    quiet.doAddCommands(std::make_unique<vc::ConfigureModel::Builder>(w.model));
    const std::size_t size = w.model.getImpl()->size();
    const CompositeCommand empty(quiet.create(Uuid{}));
    EXPECT_TRUE(empty->getCommands().empty());
    EXPECT_EQ(w.model.getImpl()->size(), size + 1);
}

TEST_F(Composite, RollingBackATransactionUndoesTheOrchestratedCreationInsideIt) {
    vc::ConfigureModel kept = command();
    list().add(kept);
    const std::size_t size = w.model.getImpl()->size();
    // Both handles are declared outside the block so that the elements can still be examined after
    // the rollback.
    CompositeCommand built;
    ModelElement nestedCommand;
    {
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        CompositeCommand::Builder b(w.model);
        std::unique_ptr<Builder> nested = std::make_unique<vc::AutoGroup::Builder>(w.model);
        b.setOrAdd(commandsProperty(), nested);
        built = CompositeCommand(b.create(Uuid{}));  // the orchestrator commits into t
        nestedCommand = built->getCommands().m_values[0];
        list().add(built);
        kept->setDescription(u"changed");
        // The two new elements are the composite and its nested command; the other changes in this
        // block add none.
        EXPECT_EQ(w.model.getImpl()->size(), size + 2);
    }
    // The orchestrator's commit was not final, because it happened inside t. The rollback removes
    // the elements it had committed together with the list change and the new description.
    EXPECT_FALSE(built);
    EXPECT_FALSE(nestedCommand);
    EXPECT_FALSE(inModel(w.model, built));
    EXPECT_FALSE(inModel(w.model, nestedCommand));
    EXPECT_EQ(w.model.getImpl()->size(), size);
    EXPECT_EQ(entries(list()), are(kept));
    EXPECT_EQ(kept->getDescription(), u"");
}

// ---------------------------------------------------------------------------
// Creating into the list.

TEST_F(Composite, CreateIntoCommandsAppendsANewCommandInOneTransaction) {
    // With one command already in the list, the checks on size and back() can tell appending from
    // inserting in front or replacing.
    list().add(command());
    vc::RenameGroup::Builder b(w.model);
    b.setOrAdd(ownProperty(vc::RenameGroup::metaClass(), "name"), Samples<std::u16string>::box(u"n"));
    const Uuid id = fresh();
    w.log.clear();
    const Command made = composite->createIntoCommands(Command::BuilderWrapper(b), id);
    ASSERT_TRUE(made);
    EXPECT_EQ(made.getImpl()->getUuid(), id);
    EXPECT_EQ(made.getImpl()->getMetaClass(), vc::RenameGroup::metaClass());
    EXPECT_EQ(vc::RenameGroup(made)->getName(), u"n");
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(list().m_values.back().getImpl(), made.getImpl());
    EXPECT_EQ(made->getContainer(), composite.getImpl());
    EXPECT_TRUE(inModel(w.model, made));
    // The creation and the insertion share one transaction, so one undo step covers both and no
    // state exists in which the command is committed but not contained.
    EXPECT_EQ(w.log.commits, 1);

    // Without a UUID, under a fresh one; a builder of another model builds here.
    Model elsewhere = Model::create();
    vc::ConfigureModel::Builder away(elsewhere);
    // The builder was constructed for elsewhere, but the composite's model decides where the
    // command goes. elsewhere must stay at size 0.
    const Command second = composite->createIntoCommands(Command::BuilderWrapper(away), Uuid{});
    EXPECT_FALSE(second.getImpl()->getUuid().is_nil());
    EXPECT_NE(second.getImpl()->getUuid(), id);
    EXPECT_TRUE(inModel(w.model, second));
    EXPECT_EQ(elsewhere.getImpl()->size(), 0u);
    EXPECT_EQ(list().m_values.back().getImpl(), second.getImpl());
}

TEST_F(Composite, CreateIntoCommandsLeavesNoStrayCommandWhenRefusedOrFailing) {
    vc::ConfigureModel taken = command();
    // The size is taken after taken was created, so it must be found unchanged once both refused
    // calls are over.
    const std::size_t size = w.model.getImpl()->size();

    ForeignBuilder foreign(w.model);
    // The composite rejects this builder before using it. A call to its doCreate would fail the
    // test by itself.
    const Raised r =
        raisedBy([&] { composite->createIntoCommands(Command::BuilderWrapper(foreign), fresh()); });
    EXPECT_EQ(r.key, "CannotAddIncompatibleTypes");

    // The UUID is taken: the creation fails inside the transaction.
    vc::AutoGroup::Builder b(w.model);
    // Here the builder is acceptable and the failure comes later, from a UUID that already belongs
    // to taken. The transaction opened for the creation must then be rolled back and closed.
    EXPECT_EQ(raisedBy([&] {
                  composite->createIntoCommands(Command::BuilderWrapper(b), taken.getImpl()->getUuid());
              }).key,
              "DuplicateElement");
    EXPECT_EQ(w.model.getImpl()->size(), size);
    EXPECT_TRUE(list().empty());
    EXPECT_FALSE(w.model.getImpl()->inTransaction());
}

// ---------------------------------------------------------------------------
// Storage of the list.

CommandSequence* snapshotIn(const FrameworkStorage& s) {
    // The payload is cast to AbstractOwnedCollection first, as that is the type it was stored as;
    // only then can dynamic_cast find the concrete sequence. The result belongs to the storage and
    // lasts no longer than it.
    Value v = s.getOldValue(commandsProperty(), Tag::PUBLIC_ACCESS);
    EXPECT_TRUE(v.getMeta().isCollection());
    EXPECT_EQ(v.getMeta().getProperty(), commandsProperty());
    return dynamic_cast<CommandSequence*>(static_cast<rz::zero::AbstractOwnedCollection*>(v.getPayload()));
}

TEST_F(Composite, AnEmptyListStoresNoSnapshotAndRestoresEmpty) {
    std::unique_ptr<FrameworkStorage> storage = storageOf(composite);
    // copyValue saves the old value and so must run before the list is changed. The mark that the
    // value has changed is a separate step, setChanged.
    composite->copyValue(storage.get(), 5);
    list().add(command());
    storage->setChanged(5);
    // revertUnchanged removes the mark where old and current value agree. The old list was empty
    // and the current one holds a command, so the mark stays.
    storage->revertUnchanged(composite.getImpl());
    EXPECT_TRUE(storage->isChanged(5));
    // For an empty old list the storage holds no snapshot, and restoring has to read that as an
    // empty list rather than as nothing to do.
    composite->copyStateFromStorage(storage.get());
    EXPECT_TRUE(list().empty());
    // Old and current list are now both empty, so this time the mark is removed.
    storage->revertUnchanged(composite.getImpl());
    EXPECT_FALSE(storage->isChanged(5));
}

TEST_F(Composite, TheSnapshotIsADetachedCopyRestoredInOrder) {
    vc::ConfigureModel a = command(), b = command(), c = command();
    list().add(a);
    list().add(b);
    std::unique_ptr<FrameworkStorage> storage = storageOf(composite);
    composite->copyValue(storage.get(), 5);
    EXPECT_EQ(a->getContainer(), composite.getImpl()) << "copying into the snapshot moves nothing";
    // The snapshot holds a and b. After this step and the add the list holds b and c, so both the
    // content and the order have something to restore.
    list().erase(list().begin());
    list().add(c);
    storage->setChanged(5);

    CommandSequence* snapshot = snapshotIn(*storage);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_NE(snapshot, &list());
    // Having no owner is what lets the snapshot hold commands without becoming their container.
    // With an owner, copying a and b into it would move them out of the composite.
    EXPECT_EQ(snapshot->getOwner(), nullptr);
    EXPECT_EQ(snapshot->getCollectionProperty(), commandsProperty());
    EXPECT_FALSE(snapshot->isUnique());
    EXPECT_NE(snapshot->getGenericInterface(), nullptr);
    EXPECT_EQ(entries(*snapshot), are(a, b));
    EXPECT_EQ(snapshotIn(*storage), snapshot) << "the slot itself";

    composite->copyStateFromStorage(storage.get());
    EXPECT_EQ(entries(list()), are(a, b));
    // Restoring copies out of the snapshot and leaves it complete, so the storage can still answer
    // the old value afterwards.
    EXPECT_EQ(entries(*snapshot), are(a, b));
}

TEST_F(Composite, AnOldListIsUnchangedOnlyWhenEmptyOrTheSameSingleCommand) {
    vc::ConfigureModel a = command(), b = command();
    vc::ConfigureModel proxyOfA = proxyFor<vc::ConfigureModel>(w.model, a);
    using List = std::vector<Command>;
    struct Case {
        const char* label;
        List before;
        List after;
        bool unchanged;
    };
    // Two lists count as unchanged only if both are empty or both hold the same single command,
    // with a proxy counting as its target. Longer lists are not compared, so even {a, b} against
    // {a, b} keeps its mark; that costs a needless record but loses no change.
    const Case cases[] = {
        {"empty and empty", {}, {}, true},       {"empty, then one", {}, {a}, false},
        {"the same one", {a}, {a}, true},        {"a proxy of the one", {proxyOfA}, {a}, true},
        {"another one", {a}, {b}, false},        {"one, then empty", {a}, {}, false},
        {"the same two", {a, b}, {a, b}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Assigning m_values directly bypasses containment, announcements and recording, so a case
        // can set up any content, including a proxy, without side effects.
        list().m_values = c.before;
        // Each case gets its own storage, so no mark or snapshot carries over from the case
        // before.
        std::unique_ptr<FrameworkStorage> storage = storageOf(composite);
        composite->copyValue(storage.get(), 5);
        storage->setChanged(5);
        list().m_values = c.after;
        storage->revertUnchanged(composite.getImpl());
        EXPECT_EQ(storage->isChanged(5), !c.unchanged);
    }
    // The last case left a and b in the list without a container to match, so the list is emptied
    // in the same direct way.
    list().m_values.clear();
}

TEST_F(Composite, AnOldListReadWithoutASnapshotIsAnEmptyOneKeptWithItsMark) {
    std::unique_ptr<FrameworkStorage> storage = storageOf(composite);
    const Raised unmarked = raisedBy([&] { storage->getOldValue(commandsProperty(), Tag::PUBLIC_ACCESS); });
    // The qualified call goes straight to the base command's storage. Equal keys show that for an
    // unmarked property the composite's storage raises the same error as its base.
    const Raised base = raisedBy([&] {
        static_cast<BaseStorage&>(*storage).BaseStorage::getOldValue(commandsProperty(), Tag::PUBLIC_ACCESS);
    });
    EXPECT_TRUE(unmarked);
    EXPECT_EQ(unmarked.key, base.key);

    storage->setChanged(5);
    // With the mark set but no snapshot stored, the first read makes an empty list and keeps it in
    // the slot. That is why the second read below answers the same object.
    CommandSequence* snapshot = snapshotIn(*storage);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_TRUE(snapshot->empty());
    EXPECT_EQ(snapshot->getOwner(), nullptr);
    EXPECT_EQ(snapshotIn(*storage), snapshot);
    // The read above changed the outcome. Without it the slot would be empty and the mark removed,
    // as in the test of the empty list; now a snapshot exists, and an empty snapshot is not
    // compared with the empty list.
    storage->revertUnchanged(composite.getImpl());
    EXPECT_TRUE(storage->isChanged(5)) << "a stored snapshot is never compared but for one command";
}

}  // namespace
}  // namespace cmdtest
