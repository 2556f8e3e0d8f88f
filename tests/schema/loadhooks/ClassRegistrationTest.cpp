// Package initialisation: the scripting classes each package registers, in order,
// what their class information answers, and allocation failures on the way.
#include "HostFixture.hpp"

#include "bindings/ScriptClasses.gen.hpp"

#include "schema/LoadHooks.hpp"

#include <new>

namespace loadhooks_test {
namespace {

// Covers the phase after the load hook: the hook has registered the packages, and initializeAll
// then makes them add their scripting classes. The fixture runs the hook and clears the call log,
// so the logs compared here start after it. One name table in registration order feeds the
// expected log and the lookups by dotted name, so its order matters as much as its content. A
// class added to it also changes the literal counts 24, 25 and 26 in the tests.
const char* const kCommandClasses[] = {
    "AutoGroup",
    "BindEvent",
    "ChangeConnectionSpec",
    "ChangeTrigger",
    "CollapseGroup",
    "CompositeCommand",
    "ConfigureModel",
    "CreateEvent",
    "CreateGroup",
    "CreatePrototype",
    "DeleteEvents",
    "DeleteGroup",
    "DeletePrototype",
    "ExpandGroup",
    "LayoutGraph",
    "RelocateNodes",
    "RenameEvent",
    "RenameGroup",
    "ReorderNodes",
    "UnbindEvent",
    "UpdateAnonymousBlock",
    "UpdateEventScope",
    "UpdateModelBlock",
    "UpdatePrototype",
    "UpdateSubsystemBlock",
};

/// (package, short name) of every class, in registration order.
std::vector<std::pair<std::string, std::string>> allClasses() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char* name : kCommandClasses) out.emplace_back("qorv.vd.command", name);
    out.emplace_back("qorv.vd.command.test", "Unknown");
    return out;
}

// Builds the first `count` entries of the expected log. The size is checked before each append, so
// 0 gives an empty log, and 25 gives the whole commands package without the class of the test
// package.
Log addClassCalls(std::size_t count) {
    Log out;
    for (const auto& [package, name] : allClasses()) {
        if (out.size() == count) break;
        out.push_back("addClass(" + package + ": " + name + ")");
    }
    return out;
}

std::vector<std::string> classNames(const char* package) {
    std::vector<std::string> out;
    for (xobs::XOBClass* c : findPackage(package)->getClasses()) out.push_back(c->getInfo()->getName());
    return out;
}

class ClassRegistrationTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        // Must follow the base SetUp, which sets the flag to false. With true the hook registers
        // on every call, which the allocation test needs when it runs the hook again after each
        // host reset.
        omSetXobsUsingUSM(true);
        VXInitialize_qorv_vd_command();
        xobs::testing::clearHostCalls();
    }
};

TEST_F(ClassRegistrationTest, EachPackageRegistersItsClassesInOrder) {
    xobs::XOBPackage::initializeAll();
    // Compared before classNames is called, because its findPackage would itself add a getPackage
    // entry to the log.
    EXPECT_EQ(xobs::testing::hostCallLog(), addClassCalls(26));

    const std::vector<std::string> commands = classNames("qorv.vd.command");
    ASSERT_EQ(commands.size(), 25u);
    EXPECT_EQ(commands.front(), "AutoGroup");
    EXPECT_EQ(commands.back(), "UpdateSubsystemBlock");
    EXPECT_EQ(classNames("qorv.vd.command.test"), std::vector<std::string>{"Unknown"});
}

TEST_F(ClassRegistrationTest, ClassInformationHoldsBothNames) {
    xobs::XOBPackage::initializeAll();
    for (const auto& [package, name] : allClasses()) {
        const std::string dotted = package + "." + name;
        SCOPED_TRACE(dotted);
        xobs::XOBClass* cls = findClass(dotted.c_str());
        ASSERT_NE(cls, nullptr);
        EXPECT_EQ(cls->getPackage()->getFullName(), package);
        EXPECT_EQ(cls->getKind(), 2);
        const xobs::XOBClassInfo* info = cls->getInfo();
        EXPECT_EQ(std::string(info->getName()), name);
        EXPECT_EQ(std::string(info->getQualifiedName()), dotted);
        EXPECT_EQ(std::string(info->getFullName()), dotted);
    }
}

TEST_F(ClassRegistrationTest, ClassInformationHasItsClassesOwnType) {
    xobs::XOBPackage::initializeAll();
    // A dynamic_cast tells the concrete types apart, which the name checks cannot. The first and
    // last command and the test package's class are sampled.
    EXPECT_NE(dynamic_cast<qorv::vd::command::ki::AutoGroupWrapper*>(
                  findClass("qorv.vd.command.AutoGroup")->getInfo()),
              nullptr);
    EXPECT_NE(dynamic_cast<qorv::vd::command::ki::UpdateSubsystemBlockWrapper*>(
                  findClass("qorv.vd.command.UpdateSubsystemBlock")->getInfo()),
              nullptr);
    EXPECT_NE(dynamic_cast<qorv::vd::command::test::ki::UnknownWrapper*>(
                  findClass("qorv.vd.command.test.Unknown")->getInfo()),
              nullptr);
}

TEST_F(ClassRegistrationTest, ARegistrationAddsOneClassToThePackageItIsGiven) {
    xobs::XOBPackage* parent = findPackage("qorv.vd");
    qorv::vd::command::ki::registerCompositeCommandWrapper(parent);
    qorv::vd::command::test::ki::registerUnknownWrapper(parent);
    // The getPackage entry comes from this test's own findPackage call, not from the
    // registrations.
    EXPECT_EQ(xobs::testing::hostCallLog(), (Log{"getPackage(qorv.vd)", "addClass(qorv.vd: CompositeCommand)",
                                                 "addClass(qorv.vd: Unknown)"}));
    // The lookup uses the package the class was added to, while the qualified name comes from the
    // class information and keeps its own package.
    EXPECT_STREQ(findClass("qorv.vd.Unknown")->getInfo()->getQualifiedName(), "qorv.vd.command.test.Unknown");
}

// The classes registered before a failed calloc stay registered, the later ones
// are not; the package stays uninitialised, and initialising it again completes it.
TEST_F(ClassRegistrationTest, ACallocFailureStopsTheInitialisation) {
    // Each class takes one block, so n is also the number of classes added before the failure: 0
    // fails at the first command, 24 at the last one, and 25 at the class of the test package.
    for (long n : {0L, 1L, 24L, 25L}) {
        SCOPED_TRACE("calloc fails after " + std::to_string(n) + " blocks");
        xobs::testing::resetHost();
        VXInitialize_qorv_vd_command();
        const long packageBlocks = extraBlocks();
        xobs::testing::clearHostCalls();

        // Armed after the hook has run, so that the count starts with the first class and not with
        // the hook's package blocks.
        foundation::setCallocFailAfter(n);
        EXPECT_THROW(xobs::XOBPackage::initializeAll(), std::bad_alloc);
        foundation::setCallocFailAfter(-1);
        EXPECT_EQ(xobs::testing::hostCallLog(), addClassCalls(static_cast<std::size_t>(n)));
        EXPECT_EQ(extraBlocks(), packageBlocks + n);
        const char* failed = n < 25 ? "qorv.vd.command" : "qorv.vd.command.test";
        EXPECT_FALSE(findPackage(failed)->isInitialized());

        xobs::XOBPackage::initializeAll();
        EXPECT_EQ(classNames("qorv.vd.command").size(), 25u);
        EXPECT_EQ(classNames("qorv.vd.command.test").size(), 1u);
        // With n = 24 the second run adds the 24 earlier classes again as well as the missing
        // ones. A repeated name replaces its information, so 26 blocks remain and not 50.
        EXPECT_EQ(extraBlocks(), packageBlocks + 26) << "classes added again replaced their information";
    }
}

}  // namespace
}  // namespace loadhooks_test
