// A script's whole story, as the example host tells it: commands constructed
// from initial values, every kind of property edited through the host, commands
// created inside a composite, a transaction rolled back under the script, and
// every host object released, leaving the elements with only what the model holds.
#include "ScriptFixture.hpp"

#include "Demo.hpp"
#include "commands/Commands.hpp"

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <sstream>

namespace bindings_test {
namespace {

namespace vc = qorv::vd::command;

template <class X>
std::vector<X> elementsOf(const rz::zero::Model& model) {
    std::vector<X> out;
    for (const rz::zero::ModelElement& e : model.getImpl()->elements())
        if (e.getImpl()->getMetaClass().getImpl() == X::metaClass().getImpl()) out.push_back(X(e));
    return out;
}

class ScriptStory : public ScriptTest {};

TEST_F(ScriptStory, EndsWithTheScriptedValuesAndNothingOfTheScriptLeft) {
    std::ostringstream out;
    vdhost::showScript(out, vdhost::DemoCommands{m_model, {}, {}});
    const std::string text = out.str();
    EXPECT_NE(text.find("host objects left 0, host arrays left 0, bindings left 0"), std::string::npos)
        << text;

    // What the script did stays in the model; the rolled-back edits do not.
    const auto groups = elementsOf<vc::AutoGroup>(m_model);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->getNumGroups(), 5u);
    EXPECT_FALSE(groups[0]->getParent().has_value());
    const auto renames = elementsOf<vc::RenameGroup>(m_model);
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0]->getName(), u"Gr\u00fc\u00dfe");
    const auto specs = elementsOf<vc::ChangeConnectionSpec>(m_model);
    ASSERT_EQ(specs.size(), 1u);
    EXPECT_TRUE(specs[0]->getSpec() == qorv::vd::core::ConnectionSpec::Curved);
    const auto events = elementsOf<vc::CreateEvent>(m_model);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0]->getScope().has_value());
    const auto blocks = elementsOf<vc::UpdateSubsystemBlock>(m_model);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->getParams().description, u"scripted");
    const auto composites = elementsOf<vc::CompositeCommand>(m_model);
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites[0]->getCommands().size(), 2u);
    const auto reorders = elementsOf<vc::ReorderNodes>(m_model);
    ASSERT_EQ(reorders.size(), 1u);
    EXPECT_TRUE(reorders[0]->getBefore());

    // Every reference the script's host objects held is given back: an element
    // holds what the model holds.
    m_model.getImpl()->forgetHistory();
    const std::int32_t share = modelShare();
    for (const rz::zero::ModelElement& e : m_model.getImpl()->elements()) {
        // One handle here: the list's.
        EXPECT_EQ(e.getImpl()->refCount() - 1, share) << boost::uuids::to_string(e.getImpl()->getUuid());
    }
}

}  // namespace
}  // namespace bindings_test
