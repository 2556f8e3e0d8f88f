// The base command's part of every command: its five properties through the
// typed setters, the old values its storage keeps and restores, and its type
// tests.
#include "Support.hpp"

namespace cmdtest {
namespace {

using diagram::editor::command::CommandSource;

// Exercises the five properties of the base command through a concrete command, a DeletePrototype
// created afresh for each test in a watched model. The typed setters and the reflective property
// writes are followed through transactions: what a rollback, a commit and an undo leave behind,
// and which writes are refused before a change is announced.
class BaseCommand : public ::testing::Test {
protected:
    WatchedModel w;
    vc::DeletePrototype e = vc::DeletePrototype::create(w.model, rz::zero::ElementImpl::generateNewUuid());
    MetaPackageDiagramRegistry* r = MetaPackageDiagramRegistry::getInstance();
};

TEST_F(BaseCommand, ARolledBackTransactionRestoresTheBaseValues) {
    e->setDescription(u"kept");
    {
        // The transaction is never committed. Leaving the block destroys it, which rolls back the
        // five writes.
        rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
        e->setDescription(u"lost");
        e->setCommandSource(CommandSource::Replay);
        e->setMergeable(true);
        e->setTimestamp(12);
        e->setDelta(u"d");
    }
    EXPECT_EQ(e->getDescription(), u"kept");
    // The description returns to the value set before the transaction. The other four had not been
    // written before, so they return to their initial values.
    EXPECT_EQ(e->getCommandSource(), CommandSource::Unknown);
    EXPECT_FALSE(e->getMergeable());
    EXPECT_EQ(e->getTimestamp(), 0u);
    EXPECT_EQ(e->getDelta(), u"");
}

TEST_F(BaseCommand, TheStorageAnswersOldValuesAndDropsThoseThatCameBack) {
    rz::zero::Transaction t = w.model.getImpl()->beginTransaction(false);
    e->setDescription(u"new");
    e->setTimestamp(5);
    // The timestamp goes 0, 5, 0. While the transaction is open its old value 0 can still be read;
    // the commit then drops it, because old and current value are equal.
    e->setTimestamp(0);
    auto* storage = w.model.getImpl()->currentStorage(*e.getImpl());
    ASSERT_NE(storage, nullptr);
    // The storage is sized for the concrete class, not for the base command's five properties.
    EXPECT_EQ(storage->propertyCount(), vc::DeletePrototype::Impl::PROPERTY_COUNT);
    EXPECT_EQ(storage->getOldValue(r->m_Command_description, Tag::PUBLIC_ACCESS).getValue<std::u16string>(),
              u"");
    EXPECT_EQ(storage->getOldValue(r->m_Command_timestamp, Tag::PUBLIC_ACCESS).getValue<std::uint64_t>(), 0u);
    // The delta was not written in this transaction, so there is no old value to give and the
    // request raises.
    EXPECT_EQ(raisedBy([&] { storage->getOldValue(r->m_Command_delta, Tag::PUBLIC_ACCESS); }).key,
              "NoOldValue");
    t.commit();
    auto* committed = w.model.getImpl()->lastCommittedStorage(*e.getImpl());
    ASSERT_NE(committed, nullptr);
    EXPECT_TRUE(committed->isChanged(Command::Impl::DESCRIPTION));
    EXPECT_FALSE(committed->isChanged(Command::Impl::TIMESTAMP));  // back to its old value
    EXPECT_TRUE(w.model.getImpl()->undo());
    EXPECT_EQ(e->getDescription(), u"");
}

TEST_F(BaseCommand, ValuesOfTheWrongTypeAreRefused) {
    w.log.clear();
    // Three pairs carry a value of another type, and an integer is no substitute for the
    // enumeration. The fourth has the right type but holds nothing, and is refused with the same
    // error.
    for (auto& entry : std::vector<std::pair<Property, Value>>{
             {r->m_Command_description, boxed(u"Boolean", true)},
             {r->m_Command_mergeable, boxed(u"String", std::u16string(u"x"))},
             {r->m_Command_commandSource, boxed(u"UInteger64", std::uint64_t{1})},
             {r->m_Command_delta, Value::emptyOf(typeNamed(u"String"))}}) {
        const Property& p = entry.first;
        const Value& v = entry.second;
        Raised raised = raisedBy([&] { e.getImpl()->setPropertyValue(p, v, Tag::PUBLIC_ACCESS); });
        EXPECT_EQ(raised.key, "CannotCastIncompatibleTypes");
        // Must stop the test on failure, since the next line reads the first argument.
        ASSERT_EQ(raised.arguments.size(), 1u);
        EXPECT_EQ(raised.arguments[0], v.getType().getImpl()->getQualifiedName());
    }
    // The refusal comes before the modification is announced, so the log cleared above is still
    // empty.
    EXPECT_TRUE(w.log.modifications.empty());
    // The timestamp, an integer, takes an enumeration's value.
    e.getImpl()->setPropertyValue(r->m_Command_timestamp, boxed(u"qorv.vd.core.EventScope", std::uint64_t{2}),
                                  Tag::PUBLIC_ACCESS);
    EXPECT_EQ(e->getTimestamp(), 2u);
}

TEST_F(BaseCommand, ProxiesRefuseTheBaseSetters) {
    vc::DeletePrototype proxy = proxyOf<vc::DeletePrototype>(w.model);
    // An empty description is what a new command already has, yet the write raises: the proxy test
    // does not wait for a real change.
    EXPECT_EQ(raisedBy([&] { proxy->setDescription(u""); }).key, "CannotModifyProxy");
    EXPECT_EQ(raisedBy([&] { proxy->setMergeable(true); }).key, "CannotModifyProxy");
}

}  // namespace
}  // namespace cmdtest
