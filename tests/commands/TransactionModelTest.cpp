// The model-based test of transactions over a fixed set of seeds, and the
// nested rollbacks it found, each as a test of its own.
#include "Support.hpp"
#include "TransactionModel.hpp"

#include "TestPackage.hpp"

#include "commands/CompositeCommand.hpp"
#include "commands/UpdateEventScope.hpp"

#include <random>

namespace cmdtest {
namespace {

using rz::zero::Transaction;
using vc::AutoGroup;
using vc::CompositeCommand;

boost::uuids::uuid fresh() { return rz::zero::ElementImpl::generateNewUuid(); }

TEST(TransactionModel, SeededProgramsMatchThePlainModelAfterEveryStep) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<std::uint8_t> input(4000);
        for (std::uint8_t& byte : input) byte = static_cast<std::uint8_t>(random());
        const std::string problem = txnmodel::runProgram(input.data(), input.size(), 400);
        EXPECT_TRUE(problem.empty()) << problem;
    }
}

class Rollback : public ::testing::Test {
protected:
    void SetUp() override { MetaPackageQorvCommands::getInstance(); }
    Model model = Model::create();
    Model::Impl& m() { return *model.getImpl(); }
};

// The nested frame starts from the cleared sequence: its rollback gives back
// that, not the pushed UUID the outer frame cleared away.
TEST_F(Rollback, ASequenceClearedInTheOuterFrameStaysClearedWhenTheInnerRollsBack) {
    vc::UpdateEventScope e = vc::UpdateEventScope::create(model, fresh());
    m().forgetHistory();
    Transaction outer = m().beginTransaction(false);
    e->getEventsMutable().push_back(fresh());
    e->getEventsMutable().clear();
    {
        Transaction inner = m().beginTransaction(false);
        e->getEventsMutable().clear();
    }
    EXPECT_TRUE(e->getEvents().values().empty());
    outer.commit();
    EXPECT_TRUE(e->getEvents().values().empty());
}

// The list emptied in the outer frame stays empty when a nested frame that
// cleared it again rolls back, and the commands keep the containers the erase
// left them: x moved out when y took its place, y when it was erased.
TEST_F(Rollback, ACompositeListEmptiedInTheOuterFrameStaysEmptyWhenTheInnerRollsBack) {
    CompositeCommand c = CompositeCommand::create(model, fresh());
    AutoGroup x = AutoGroup::create(model, fresh()), y = AutoGroup::create(model, fresh());
    m().forgetHistory();
    Transaction outer = m().beginTransaction(false);
    auto& commands = c->getCommandsMutable();
    commands.add(x);
    commands.begin().set(y);
    commands.erase(commands.begin());
    ASSERT_EQ(commands.size(), 0u);
    {
        Transaction inner = m().beginTransaction(false);
        commands.basicClear();
    }
    EXPECT_EQ(commands.size(), 0u);
    EXPECT_TRUE(commands.getAllValuesAndProxies().empty());
    EXPECT_EQ(x->getContainer(), nullptr);
    EXPECT_EQ(y->getContainer(), nullptr);
    outer.commit();
    EXPECT_TRUE(commands.getAllValuesAndProxies().empty());
    ASSERT_TRUE(m().undo());
    EXPECT_TRUE(commands.getAllValuesAndProxies().empty());
    EXPECT_EQ(x->getContainer(), nullptr);
    EXPECT_EQ(y->getContainer(), nullptr);
}

// The test package's sequences keep their old entries as the command
// classes' do, and their elements' ends keep theirs: rollback and undo of
// appends, removals and clears give back both sides, for a containment list
// and for single- and multi-valued opposite ends.
TEST_F(Rollback, TheTestPackagesSequencesAndTheirEndsAreTakenBackWhole) {
    using seqtest::Node;
    using seqtest::Owner;
    using Sequence = std::unique_ptr<rz::zero::ElementSequence<Node>> Owner::Impl::*;
    seqtest::TestPackage::get();
    for (const Sequence sequence : {&Owner::Impl::children, &Owner::Impl::refs, &Owner::Impl::links}) {
        Owner o = Owner::create(model);
        std::vector<Node> nodes;
        for (int i = 0; i < 3; ++i) nodes.push_back(Node::create(model));
        auto& s = *(o.getImpl()->*sequence);
        s.add(nodes[0]);
        s.add(nodes[1]);
        m().forgetHistory();
        auto state = [&] {
            // The entries, then each node's container, referrer and number of owners linking it.
            std::vector<std::uintptr_t> out;
            for (const ModelElement& e : s.getAllValuesAndProxies())
                out.push_back(reinterpret_cast<std::uintptr_t>(e.getImpl()));
            for (const Node& n : nodes) {
                out.push_back(reinterpret_cast<std::uintptr_t>(n->getContainer()));
                out.push_back(reinterpret_cast<std::uintptr_t>(n->referrer.getImpl()));
                out.push_back(n->linkedBy->size());
            }
            return out;
        };
        const auto before = state();
        auto edit = [&] {
            s.add(nodes[2]);
            s.erase(s.begin());
            s.basicClear();
        };
        {
            Transaction t = m().beginTransaction(false);
            edit();
            ASSERT_NE(state(), before);
        }
        EXPECT_EQ(state(), before) << "rolled back";
        {
            Transaction t = m().beginTransaction(false);
            edit();
            t.commit();
        }
        ASSERT_TRUE(m().undo());
        EXPECT_EQ(state(), before) << "undone";
    }
    seqtest::detachAll();
}

}  // namespace
}  // namespace cmdtest
