// Commands that are no longer valid (destroyed, or their creation rolled back):
// every change to them is refused and changes nothing, typed or reflective,
// single- or multi-valued; destroying a command takes it out of its
// composite's list, and rollback and undo put it back exactly; a composite
// that is no longer valid destroys nothing it no longer contains.
#include "Support.hpp"

namespace cmdtest {
namespace {

using rz::zero::Transaction;
using vc::AutoGroup;
using vc::CompositeCommand;

std::vector<const ModelElement::Impl*> listOf(const CompositeCommand& c) {
    std::vector<const ModelElement::Impl*> out;
    for (const Command& e : c.getImpl()->getCommands().m_values) out.push_back(e.getImpl());
    return out;
}

class InvalidElement : public ::testing::Test {
protected:
    void SetUp() override { MetaPackageQorvCommands::getInstance(); }
    void destroy(const ModelElement& e) {
        Transaction t = model.getImpl()->beginTransaction(false);
        e.getImpl()->destroy();
        t.commit();
    }

    Model model = Model::create();
    Model::Impl& m() { return *model.getImpl(); }
};

/// The ways of changing an AutoGroup, each by a different road into the framework.
struct Change {
    const char* what;
    std::function<void(AutoGroup&)> apply;
};

std::vector<Change> changesOfAnAutoGroup() {
    const Property numGroups = ownProperty(AutoGroup::metaClass(), "numGroups");
    const Property nodes = ownProperty(AutoGroup::metaClass(), "nodes");
    return {
        {"typed setter", [](AutoGroup& g) { g.getImpl()->setNumGroups(99); }},
        {"typed optional setter",
         [](AutoGroup& g) { g.getImpl()->setParent(Samples<boost::uuids::uuid>::b()); }},
        {"base command setter", [](AutoGroup& g) { g.getImpl()->setDescription(u"after"); }},
        {"reflective set",
         [numGroups](AutoGroup& g) {
             g.getImpl()->setPropertyValue(numGroups, Samples<std::uint64_t>::box(99), Tag::PUBLIC_ACCESS);
         }},
        {"sequence push",
         [](AutoGroup& g) { g.getImpl()->getNodesMutable().push_back(Samples<boost::uuids::uuid>::b()); }},
        {"sequence clear", [](AutoGroup& g) { g.getImpl()->getNodesMutable().clear(); }},
        {"reflective sequence add",
         [nodes](AutoGroup& g) {
             Value live = g.getImpl()->getPropertyValue(nodes, Tag::PUBLIC_ACCESS);
             static_cast<rz::zero::AbstractPrimitiveCollection*>(live.getPayload())
                 ->genericAdd(Samples<boost::uuids::uuid>::box(Samples<boost::uuids::uuid>::b()));
         }},
    };
}

TEST_F(InvalidElement, EveryChangeOfADestroyedOrRolledBackCommandIsRefused) {
    AutoGroup destroyed = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    destroyed.getImpl()->setNumGroups(3);
    destroyed.getImpl()->setDescription(u"before");
    destroyed.getImpl()->getNodesMutable().push_back(Samples<boost::uuids::uuid>::a());
    destroy(destroyed);
    AutoGroup rolledBack;
    {
        Transaction t = m().beginTransaction(false);
        rolledBack = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
        rolledBack.getImpl()->setNumGroups(3);
        rolledBack.getImpl()->setDescription(u"before");
        rolledBack.getImpl()->getNodesMutable().push_back(Samples<boost::uuids::uuid>::a());
    }
    ASSERT_FALSE(destroyed);
    ASSERT_FALSE(rolledBack);

    ChangeLog log;
    m().addListener(&log);
    for (AutoGroup* g : {&destroyed, &rolledBack})
        for (const Change& c : changesOfAnAutoGroup()) {
            SCOPED_TRACE(c.what);
            const Raised raised = raisedBy([&] { c.apply(*g); });
            EXPECT_EQ(raised.catalog, "rz0:messages");
            EXPECT_EQ(raised.key, "InvalidElement");
            EXPECT_EQ(g->getImpl()->getNumGroups(), 3u);
            EXPECT_FALSE(g->getImpl()->getParent());
            EXPECT_EQ(g->getImpl()->getDescription(), u"before");
            EXPECT_EQ(std::vector<boost::uuids::uuid>(g->getImpl()->getNodes().values()),
                      std::vector<boost::uuids::uuid>{Samples<boost::uuids::uuid>::a()});
        }
    m().removeListener(&log);
    EXPECT_TRUE(log.modifications.empty());
    EXPECT_EQ(log.commits, 0);

    // Undoing the destruction gives the command back as it was destroyed.
    ASSERT_TRUE(m().undo());
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(destroyed.getImpl()->getNumGroups(), 3u);
    EXPECT_EQ(destroyed.getImpl()->getDescription(), u"before");
}

TEST_F(InvalidElement, ACompositeNoLongerValidRefusesChangesToItsList) {
    CompositeCommand composite = CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    const AutoGroup member = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    composite.getImpl()->getCommandsMutable().add(member);
    destroy(composite);
    ASSERT_FALSE(member);  // destroyed with its container

    const AutoGroup other = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    EXPECT_EQ(raisedBy([&] { composite.getImpl()->getCommandsMutable().add(other); }).key, "InvalidElement");
    EXPECT_EQ(raisedBy([&] {
                  vc::AutoGroup::Builder b(model);
                  composite.getImpl()->createIntoCommands(Command::BuilderWrapper(b),
                                                          rz::zero::ElementImpl::generateNewUuid());
              }).key,
              "InvalidElement");
    EXPECT_TRUE(listOf(composite).empty());
    EXPECT_EQ(other->getContainer(), nullptr);
    EXPECT_TRUE(other);
}

// Destroyed while a composite held it: the composite no longer lists it, and
// its container is gone with it; undo puts both back.
TEST_F(InvalidElement, DestroyingACommandTakesItOutOfItsCompositeUntilUndone) {
    CompositeCommand composite = CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    const AutoGroup a = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    const AutoGroup b = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    composite.getImpl()->getCommandsMutable().add(a);
    composite.getImpl()->getCommandsMutable().add(b);

    destroy(a);
    EXPECT_EQ(listOf(composite), (std::vector<const ModelElement::Impl*>{b.getImpl()}));
    EXPECT_EQ(a->getContainer(), nullptr);

    // An erase the user makes next finds nothing of it to remove.
    EXPECT_FALSE(composite.getImpl()->getCommands().contains(a));
    ASSERT_TRUE(m().undo());
    EXPECT_TRUE(a);
    EXPECT_EQ(listOf(composite), (std::vector<const ModelElement::Impl*>{a.getImpl(), b.getImpl()}));
    EXPECT_EQ(a->getContainer(), composite.getImpl());

    // A rolled-back destruction likewise.
    {
        Transaction t = m().beginTransaction(false);
        b.getImpl()->destroy();
        EXPECT_EQ(listOf(composite), (std::vector<const ModelElement::Impl*>{a.getImpl()}));
    }
    EXPECT_TRUE(b);
    EXPECT_EQ(listOf(composite), (std::vector<const ModelElement::Impl*>{a.getImpl(), b.getImpl()}));
    EXPECT_EQ(b->getContainer(), composite.getImpl());
}

// A composite made in a transaction that rolled back still names the command
// it took over; the command has gone back to its first container.
TEST_F(InvalidElement, ACompositeWhoseCreationRolledBackDestroysNothing) {
    CompositeCommand first = CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    const AutoGroup member = AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    first.getImpl()->getCommandsMutable().add(member);
    CompositeCommand gone;
    {
        Transaction t = m().beginTransaction(false);
        gone = CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
        gone.getImpl()->getCommandsMutable().add(member);
        EXPECT_EQ(member->getContainer(), gone.getImpl());
    }
    ASSERT_FALSE(gone);
    ASSERT_EQ(member->getContainer(), first.getImpl());

    {
        Transaction t = m().beginTransaction(false);
        EXPECT_EQ(raisedBy([&] { gone.getImpl()->destroyRecursively(); }).key, "InvalidElement");
        EXPECT_EQ(raisedBy([&] { gone.getImpl()->destroy(); }).key, "InvalidElement");
        t.commit();
    }
    EXPECT_TRUE(member);
    EXPECT_EQ(member->getContainer(), first.getImpl());
    EXPECT_EQ(listOf(first), (std::vector<const ModelElement::Impl*>{member.getImpl()}));

    // Destroying the composite that does contain it still destroys it.
    destroy(first);
    EXPECT_FALSE(member);
}

}  // namespace
}  // namespace cmdtest
