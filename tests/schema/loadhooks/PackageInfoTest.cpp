// Package information: the split of a dotted name, the names of the two packages,
// and what registering a single package asks of the host.
#include "HostFixture.hpp"

#include "schema/ki/CommandPackages.hpp"
#include "schema/ki/EmptyParentPackage.hpp"

namespace loadhooks_test {
namespace {

using rz::zero::ki::EmptyParentPackage;

// Checks how one dotted name yields a short name and a parent name, and how registration follows
// from that split. A parent that is not empty is looked up, created if missing and looked up again
// before the package is added below it. An empty parent sends the package straight to the top
// level.
TEST(EmptyParentPackageTest, SplitsTheDottedNameAtItsLastDot) {
    struct Case {
        const char* dotted;
        const char* name;
        const char* parent;
    };
    // The dot belongs to neither part: "a." gives an empty name below "a", while ".a" gives an
    // empty parent, just as a name without a dot does.
    const Case cases[] = {
        {"qorv.vd.command", "command", "qorv.vd"},
        {"qorv.vd.command.test", "test", "qorv.vd.command"},
        {"qorv", "qorv", ""},
        {"a.", "", "a"},
        {".a", "a", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotted);
        EmptyParentPackage info(c.dotted);
        EXPECT_STREQ(info.getName(), c.name);
        EXPECT_EQ(info.parentName(), c.parent);
    }
}

TEST(CommandPackagesTest, AnswerTheLastComponentAsName) {
    ki::qorv_vd_commandPackage commands;
    ki::qorv_vd_command_testPackage test;
    EXPECT_STREQ(commands.getName(), "command");
    EXPECT_EQ(commands.parentName(), "qorv.vd");
    EXPECT_STREQ(test.getName(), "test");
    EXPECT_EQ(test.parentName(), "qorv.vd.command");
}

class RegisterPackageTest : public HostFixture {};

TEST_F(RegisterPackageTest, AsksTheHostOnlyWhatTheNameNeeds) {
    struct Case {
        const char* dotted;
        Log calls;
    };
    const Case cases[] = {
        {"qorv", {"addPackage(qorv)"}},
        {".a", {"addPackage(a)"}},
        {"a.", {"getPackage(a)", "addPackage(a)", "getPackage(a)", "addSubPackage(a: )"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotted);
        xobs::testing::resetHost();
        rz::zero::ki::registerNewPackage<EmptyParentPackage>(c.dotted);
        EXPECT_EQ(xobs::testing::hostCallLog(), c.calls);
        // One block per package taken: "a." leaves two, one for the parent and one for the package
        // with the empty name.
        EXPECT_EQ(extraBlocks(), hostAdds());
    }
}

}  // namespace
}  // namespace loadhooks_test
