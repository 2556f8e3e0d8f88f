// The base command's meta-class gives a working builder: what a script gets
// when it creates a command without naming its class.
#include "diagram/editor/command/Command.hpp"
#include "rz/Model.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/MetaPackageQorvCommands.hpp"
#include "support/Raised.hpp"

#include <gtest/gtest.h>

namespace {

using diagram::editor::command::Command;
using rz::zero::Model;
using rz::zero::ModelElement;

// Goes from the meta-class to a builder, sets one property, creates the element with a chosen
// UUID, and then looks for it in the model under that UUID.
TEST(BaseCommandBuilder, CreatesAPlainCommandWithTheValuesSet) {
    MetaPackageQorvCommands::getInstance();
    Model model = Model::create();
    auto builder = Command::metaClass().getImpl()->instantiateBuilder(model);
    ASSERT_TRUE(builder);
    EXPECT_EQ(&builder->getMetaClass(), &Command::metaClass());
    const auto* registry = MetaPackageDiagramRegistry::getInstance();
    // The property is named by the registry's member, and the value carries its meta type String
    // along with the text.
    builder->setOrAdd(registry->m_Command_description,
                      rz::zero::Value::make<std::u16string>(
                          rz::zero::meta::MetaRegistry::getInstance()->getType(u"String"), u"from a script"));

    const boost::uuids::uuid uuid = rz::zero::ElementImpl::generateNewUuid();
    Command made(builder->create(uuid));
    ASSERT_TRUE(made);
    EXPECT_EQ(made.getImpl()->getUuid(), uuid);
    EXPECT_EQ(made.getImpl()->getMetaClass().getImpl(), Command::metaClass().getImpl());
    EXPECT_EQ(made.getImpl()->getDescription(), u"from a script");
    EXPECT_EQ(model.getImpl()->findElement(uuid), made);

    // Its own change storage: a rolled-back edit gives the old value back.
    {
        // The transaction is left without a commit, so the end of this block undoes setDelta and
        // the delta reads as empty again.
        rz::zero::Transaction t = model.getImpl()->beginTransaction();
        made.getImpl()->setDelta(u"changed");
    }
    EXPECT_EQ(made.getImpl()->getDelta(), u"");
}

// The builder is for the base command, but the property belongs to AutoGroup. The refusal must
// come from setOrAdd itself, since create is never called.
TEST(BaseCommandBuilder, RefusesAValueOfAnotherClass) {
    MetaPackageQorvCommands::getInstance();
    Model model = Model::create();
    auto builder = Command::metaClass().getImpl()->instantiateBuilder(model);
    const auto& own = MetaPackageQorvCommands::getInstance()->m_AutoGroup_numGroups;
    EXPECT_TRUE(vdtest::raisedBy([&] {
        builder->setOrAdd(own, rz::zero::Value::make<std::uint64_t>(
                                   rz::zero::meta::MetaRegistry::getInstance()->getType(u"UInteger64"), 3));
    }));
    // A builder that was refused a value leaves no half-made element in the model.
    EXPECT_EQ(model.getImpl()->size(), 0u);
}

}  // namespace
