// Element sets through the schema: the collection factories the package
// registers, and a holder whose unordered property is typed by the composite
// command, which keeps its own end of each reference.
#include "SetSupport.hpp"

#include "commands/AutoGroup.hpp"
#include "commands/CompositeCommand.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "schema/SchemaTable.hpp"

#include <iterator>
#include <memory>

using namespace settest;
using rz::zero::AbstractOwnedCollection;
using rz::zero::ReferenceCollection;
using rz::zero::meta::Type;
namespace vc = qorv::vd::command;

namespace {

// Checks what a schema builds for element references: the collection a class's factory makes for a
// property, what that collection refers to, and how a set of composite commands keeps the other
// end of its references. The first two tests call factories directly and own what comes back. The
// last one works on the set a holder already carries, and reads the result from the composite's
// own command list and from the modification log. That log is compared between steps instead of
// being cleared, so the order of the steps matters.
class SetSchema : public SetTest {
protected:
    const Property& commandsProperty() const {
        return MetaPackageQorvCommands::getInstance()->m_CompositeCommand_commands;
    }
    vc::CompositeCommand composite() {
        return vc::CompositeCommand::create(model, rz::zero::ElementImpl::generateNewUuid());
    }
    /// Whether the composite's own list holds `h`.
    static bool listHolds(const vc::CompositeCommand& c, const Holder& h) {
        // Elements are matched by implementation pointer, so the handle type does not matter: a
        // Holder matches the ModelElement in the list that shares its implementation.
        for (const ModelElement& e : c->getCommands().getAllValuesAndProxies())
            if (e.getImpl() == h.getImpl()) return true;
        return false;
    }
};

}  // namespace

TEST_F(SetSchema, TheFactoryMakesASequenceForAnOrderedPropertyAndASetOtherwise) {
    Holder h = holder();
    // Taken before a collection exists. The count must stay the same while one is alive, which
    // shows that a collection points to its owner without holding a counted reference.
    const std::int32_t ownerRefs = refs(h);
    struct Case {
        const Property& property;
        bool ordered;
        bool unique;
    };
    const Case cases[] = {{pk().orderedUnique, true, true},
                          {pk().orderedPlain, true, false},
                          {pk().unorderedUnique, false, true},
                          {pk().unorderedPlain, false, false}};
    // One factory serves the four cases, so the property alone decides between sequence and set.
    const auto factory = vc::AutoGroup::metaClass().getImpl()->getCollectionFactory();
    for (const Case& c : cases) {
        const std::int32_t propertyRefs = refs(c.property);
        // The factory hands over a raw pointer. Owning it at once frees the collection even when
        // an ASSERT below leaves the test early.
        std::unique_ptr<AbstractOwnedCollection> made(factory(h, c.property));
        auto* collection = dynamic_cast<ReferenceCollection*>(made.get());
        ASSERT_NE(collection, nullptr);
        EXPECT_TRUE(collection->empty());
        EXPECT_EQ(collection->getOwner(), h.getImpl());
        EXPECT_EQ(collection->getInverseProperty(), nullptr);
        EXPECT_EQ(collection->getCollectionType().getImpl(), vc::AutoGroup::metaClass().getImpl());
        // Unlike the owner, the property is held by a counted reference: one more while the
        // collection lives, and back to the starting count after the reset below.
        EXPECT_EQ(refs(c.property), propertyRefs + 1);
        EXPECT_EQ(refs(h), ownerRefs);
        if (c.ordered) {
            auto* sequence = dynamic_cast<ElementSequence<vc::AutoGroup>*>(collection);
            ASSERT_NE(sequence, nullptr);
            EXPECT_EQ(sequence->isUnique(), c.unique);
        } else {
            // Both unordered cases land here. The set type is the same whether or not the property
            // is unique, so c.unique is not consulted.
            auto* set = dynamic_cast<UnorderedElementSet<vc::AutoGroup>*>(collection);
            ASSERT_NE(set, nullptr);
            EXPECT_EQ(set->getProxies(), nullptr);
            auto* wrapper =
                dynamic_cast<UnorderedElementSet<vc::AutoGroup>::Wrapper*>(set->getGenericInterface());
            ASSERT_NE(wrapper, nullptr);
            EXPECT_EQ(wrapper->getCollection(), set);
        }
        made.reset();
        EXPECT_EQ(refs(c.property), propertyRefs);
    }
}

TEST_F(SetSchema, EveryClassOfThePackageMakesASetOfItsOwnClass) {
    Holder h = holder();
    MetaPackageQorvCommands* mp = MetaPackageQorvCommands::getInstance();
    // A failed ASSERT returns from this lambda and not from the test, so the remaining rows are
    // still checked. The dotted name in the message tells which row failed.
    auto check = [&](const schema::ClassRow& row) {
        const rz::zero::meta::Class& cls = mp->*row.member;
        // An unordered property makes every factory take its set branch, which the non-sequence
        // check below relies on.
        std::unique_ptr<AbstractOwnedCollection> made(
            cls.getImpl()->getCollectionFactory()(h, pk().unorderedPlain));
        auto* collection = dynamic_cast<ReferenceCollection*>(made.get());
        ASSERT_NE(collection, nullptr) << row.dottedName;
        EXPECT_EQ(collection->getCollectionType().getImpl(), cls.getImpl()) << row.dottedName;
        EXPECT_FALSE(collection->getGenericInterface()->isSequenceInterface()) << row.dottedName;
    };
    for (const schema::ClassRow& row : schema::kCommandClasses) check(row);
    for (const schema::ClassRow& row : schema::kTestClasses) check(row);
}

TEST_F(SetSchema, ACompositeMemberKeepsItsEndThroughItsOwnUpkeep) {
    Holder h = holder();
    auto* set = dynamic_cast<UnorderedElementSet<vc::CompositeCommand>*>(h->composites.get());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getInverseProperty(), commandsProperty().getImpl());
    vc::CompositeCommand c = composite(), d = composite();
    watch();
    EXPECT_TRUE(set->insert(c).second);
    EXPECT_TRUE(listHolds(c, h));
    // Kept for the erase further down. The log keeps growing, so a later count above this one must
    // come from a modification announced after the insert.
    const int announced = log.modifyingOf(c, commandsProperty());
    EXPECT_GE(announced, 1);  // by the composite itself
    EXPECT_EQ(log.modifyingOf(h, pk().composites), 1);

    // The type-erased way in, and a class that is not the composite's.
    set->genericAdd(d);
    EXPECT_TRUE(listHolds(d, h));
    vc::AutoGroup g = vc::AutoGroup::create(model, rz::zero::ElementImpl::generateNewUuid());
    // The element is valid but of another class, so the add raises. The arguments name the offered
    // class first and the class the set accepts second.
    const Raised r = raisedBy([&] { set->genericAdd(g); });
    EXPECT_EQ(r.key, "CannotAddIncompatibleTypes");
    EXPECT_EQ(r.arguments, (std::vector<std::u16string>{u"qorv.vd.command.AutoGroup",
                                                        u"qorv.vd.command.CompositeCommand"}));

    set->erase(set->find(c));
    EXPECT_FALSE(listHolds(c, h));
    EXPECT_GT(log.modifyingOf(c, commandsProperty()), announced);
    // After the erase of c, d is the one member left. Clearing through the interface must also
    // take the holder out of d's list, just as an erase does.
    set->getGenericInterface()->genericClear();
    EXPECT_FALSE(listHolds(d, h));
    EXPECT_TRUE(set->empty());
}
