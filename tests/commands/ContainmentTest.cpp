// Containment in the framework, for any element class (the sequences' test
// package, whose Owner has a containment list of Nodes): an element moves out
// of its old container, and its container is recorded so that rollback and
// undo give it back (an Owner keeps no old values of its lists; the composite
// command's tests show those restored too); destroying a container
// recursively destroys what it contains; an element whose old container went
// with its model moves without touching it; containment stays a tree.
#include "TestPackage.hpp"

#include "support/Raised.hpp"

#include <gtest/gtest.h>

namespace seqtest {
namespace {

using vdtest::raisedBy;

std::vector<const ModelElement::Impl*> entries(const ElementSequence<Node>& s) {
    std::vector<const ModelElement::Impl*> out;
    for (const Node& e : s.m_values) out.push_back(e.getImpl());
    return out;
}
template <class... E>
std::vector<const ModelElement::Impl*> are(const E&... e) {
    return {static_cast<const ModelElement&>(e).getImpl()...};
}

class Containment : public ::testing::Test {
protected:
    void SetUp() override { TestPackage::get(); }
    void TearDown() override { detachAll(); }
    Model model = Model::create();
    const Property& children = TestPackage::get().children;
};

TEST_F(Containment, AnElementLeavesItsOldContainerAndGetsItBackOnRollbackAndUndo) {
    Owner first = Owner::create(model), second = Owner::create(model);
    Node a = Node::create(model), b = Node::create(model);
    first->children->add(a);
    first->children->add(b);
    {
        rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
        second->children->add(a);
        EXPECT_EQ(entries(*first->children), are(b));
        EXPECT_EQ(entries(*second->children), are(a));
        EXPECT_EQ(a->getContainer(), second.getImpl());
    }
    EXPECT_EQ(a->getContainer(), first.getImpl());
    EXPECT_EQ(a->getContainingProperty(), children.getImpl());

    Owner third = Owner::create(model);
    third->children->add(b);
    EXPECT_EQ(b->getContainer(), third.getImpl());
    ASSERT_TRUE(model.getImpl()->undo());
    EXPECT_EQ(b->getContainer(), first.getImpl());

    // Within one container nothing moves.
    Owner fourth = Owner::create(model);
    fourth->children->add(b);
    fourth->children->add(b);
    EXPECT_EQ(entries(*fourth->children), are(b, b));
}

TEST_F(Containment, DestroyingRecursivelyDestroysTheContentsAndRollingBackBringsThemBack) {
    Owner owner = Owner::create(model), inner = Owner::create(model);
    Node a = Node::create(model), deep = Node::create(model);
    Node proxy = Node::danglingProxy(model);
    owner->children->add(a);
    owner->children->basicAdd(proxy);
    owner->any->add(inner);  // not a containment: left alone
    inner->children->add(deep);
    {
        rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
        owner->destroyRecursively();
        EXPECT_FALSE(owner);
        EXPECT_FALSE(a);
        EXPECT_TRUE(proxy) << "a proxy is only dropped";
        EXPECT_TRUE(owner->children->empty());
        EXPECT_TRUE(inner);
        EXPECT_TRUE(deep);
    }
    EXPECT_TRUE(owner);
    EXPECT_TRUE(a);
    EXPECT_EQ(a->getContainer(), owner.getImpl());
    owner->children->basicAdd(a);

    // A plain destroy leaves the contents to their own end.
    rz::zero::Transaction t = model.getImpl()->beginTransaction(false);
    owner->destroy();
    EXPECT_FALSE(owner);
    EXPECT_TRUE(a);
    t.commit();
}

TEST_F(Containment, AnElementWhoseContainerWentWithItsModelMovesWithoutIt) {
    Owner kept = Owner::create(model);
    Node n = Node::create(model);
    {
        Owner gone = Owner::create(model);
        gone->children->add(n);
        ASSERT_EQ(n->getContainer(), gone.getImpl());
    }
    model = Model();  // the last reference to `gone` goes with the model
    kept->children->add(n);
    EXPECT_EQ(n->getContainer(), kept.getImpl());
    EXPECT_EQ(entries(*kept->children), are(n));
}

TEST_F(Containment, AnElementCannotContainItself) {
    // Nodes hold no containment list, so an Owner in a containment list of its own is the cycle at hand.
    Owner self = Owner::create(model);
    ElementSequence<Command> holder(self.getImpl(), children.getImpl(), false);
    EXPECT_EQ(raisedBy([&] { holder.add(Command(self)); }).key, "CyclicContainment");
    EXPECT_EQ(self->getContainer(), nullptr);
}

}  // namespace
}  // namespace seqtest
