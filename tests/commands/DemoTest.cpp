// The demonstration the example host runs: one command of every class built
// through the reflective road, every property read back with a value.
#include "Support.hpp"

#include "Demo.hpp"

#include <sstream>

namespace cmdtest {
namespace {

// The demo's output is text, so this test checks it by its layout: a class takes one line that
// starts at the margin, and its properties follow on lines indented by two spaces. The first part
// proves that every class is named, the second that no property line shows an empty or default
// value, and the counts tie the two together.
TEST(Demo, BuildsEveryClassWithAValueInEveryProperty) {
    std::ostringstream out;
    EXPECT_EQ(vdhost::runDemo(out), vc::AllClasses::size);
    const std::string all = out.str();
    const std::size_t story = all.find("\n-- edits");
    // Without this stop, a missing marker would make the substr below take the whole output, and
    // later sections would be counted as property lines.
    ASSERT_NE(story, std::string::npos);
    const std::string text = all.substr(0, story);
    std::size_t classes = 0, ownProperties = 0;
    vc::AllClasses::forEach([&](auto cls) {
        using X = typename decltype(cls)::type;
        // The space after the name keeps a class from being found through a longer name that
        // begins with its own.
        EXPECT_NE(text.find(std::string(X::Row::dottedName) + " "), std::string::npos) << X::Row::dottedName;
        ++classes;
        ownProperties += X::Row::Properties::size;
    });
    // Every class with its properties: one line per class and per property.
    std::size_t lines = 0, properties = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line); ++lines) {
        // A search backwards from position 0 can match at the start of the line and nowhere else.
        // Class lines are skipped here but still counted, since `continue` runs the loop's
        // `++lines`.
        if (line.rfind("  ", 0) != 0) continue;
        ++properties;
        EXPECT_EQ(line.find("(none)"), std::string::npos) << line;
        EXPECT_EQ(line.find("= []"), std::string::npos) << line;
        // The space before the zero matters: " = 0" is refused while " = 10" passes.
        EXPECT_FALSE(line.ends_with(" = 0")) << line;
        EXPECT_EQ(line.find("false"), std::string::npos) << line;
    }
    // Inherited properties are printed again for each class. With the five of the base command, a
    // class with two of its own adds seven property lines.
    EXPECT_EQ(properties, classes * Command::Impl::PROPERTY_COUNT + ownProperties);
    // Nothing else may stand in the listing: a blank line or a heading would raise `lines` alone.
    EXPECT_EQ(lines, properties + classes);
    EXPECT_NE(text.find("  5 numGroups = "), std::string::npos);
    // The composite holds the two commands its nested builders created.
    EXPECT_NE(text.find("  5 commands = [qorv.vd.command.AutoGroup "), std::string::npos);
    EXPECT_NE(text.find(", qorv.vd.command.ConfigureModel "), std::string::npos);
    EXPECT_NE(text.find("spec = Auto"), std::string::npos);
}

/// The text between `from` and the next section marker (or the end).
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    const std::size_t b = text.find(from);
    if (b == std::string::npos) return {};
    // The search begins behind `from`, so an earlier `to` in the text does not count.
    const std::size_t e = text.find(to, b + from.size());
    // For "xxFROMabcTOyy", b is 2 and e is 9, so the length is 9 - 2 - 4 = 3 and the result is
    // "abc".
    return text.substr(b + from.size(), e == std::string::npos ? std::string::npos : e - b - from.size());
}

TEST(Demo, RollbackRestoresEveryPropertyAndQueriesFindTheCommands) {
    std::ostringstream out;
    vdhost::runDemo(out);
    const std::string text = out.str();
    const std::string before = section(text, "before:\n", "inside the transaction:\n");
    const std::string inside = section(text, "inside the transaction:\n", "after the rollback:\n");
    const std::string after = section(text, "after the rollback:\n", "\n-- queries");
    // A missing marker gives an empty section, and two empty sections would pass the comparison
    // below.
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(after, before);
    // The edits must show inside the transaction; otherwise equal texts before and after would
    // prove nothing about the rollback.
    EXPECT_NE(inside, before);
    EXPECT_NE(inside.find("5 numGroups = 99"), std::string::npos);
    EXPECT_NE(inside.find("7 parent = (none)"), std::string::npos);

    // The section ends at the next query's heading, so an AutoGroup listed by that query cannot
    // satisfy the check.
    const std::string byValue = section(text, "AutoGroup::numGroups() == ", "CompositeCommand::commands()");
    EXPECT_NE(byValue.find("  qorv.vd.command.AutoGroup "), std::string::npos);
    const std::string holders = section(text, "CompositeCommand::commands() contains ", "\n\n");
    EXPECT_NE(holders.find("\n  qorv.vd.command.CompositeCommand "), std::string::npos);
}

}  // namespace
}  // namespace cmdtest
