// The demonstration the example host runs: one command of every class built
// through the reflective road, every property read back with a value.
#include "Support.hpp"

#include "commands/Demo.hpp"

#include <sstream>

namespace cmdtest {
namespace {

TEST(Demo, BuildsEveryClassWithAValueInEveryProperty) {
    std::ostringstream out;
    EXPECT_EQ(vc::runDemo(out), 26u);
    const std::string text = out.str();
#define QORV_VD_COMMAND_CLASS(Name, Namespace, Dotted, Count) \
    EXPECT_NE(text.find(Dotted " "), std::string::npos) << Dotted;
#include "schema/CommandClasses.gen.inc"
#undef QORV_VD_COMMAND_CLASS
    // 26 classes with their properties: one line per class and per property.
    std::size_t lines = 0, properties = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++lines) {
        if (line.rfind("  ", 0) != 0) continue;
        ++properties;
        EXPECT_EQ(line.find("(none)"), std::string::npos) << line;
        EXPECT_EQ(line.find("= []"), std::string::npos) << line;
        EXPECT_FALSE(line.ends_with(" = 0")) << line;
        EXPECT_EQ(line.find("false"), std::string::npos) << line;
    }
    EXPECT_EQ(properties, 26u * 5 + 43);
    EXPECT_EQ(lines, properties + 26);
    EXPECT_NE(text.find("  5 numGroups = "), std::string::npos);
    EXPECT_NE(text.find("  5 commands = [qorv.vd.command.ConfigureModel "), std::string::npos);
    EXPECT_NE(text.find("spec = Auto"), std::string::npos);
}

}  // namespace
}  // namespace cmdtest
