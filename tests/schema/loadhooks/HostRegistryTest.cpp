// The host's package registry as the plug-in relies on it: interned names,
// look-ups of unknown names, re-registration, name clashes and loading on demand.
#include "HostFixture.hpp"

#include "bindings/ScriptClasses.gen.hpp"
#include "schema/ki/EmptyParentPackage.hpp"

namespace loadhooks_test {
namespace {

using rz::zero::ki::EmptyParentPackage;
using rz::zero::ki::registerNewPackage;

// Exercises the registry that the load hook builds on, without running the hook: packages and
// classes are registered directly and then looked up by dotted name. Registering hands an
// information object to the host, and the count of live blocks shows whether it was kept, replaced
// or released. A package object survives a second registration of its name but its information
// object does not, so a pointer to the information must be fetched again.
TEST(InternedNameTest, EqualTextsShareOneName) {
    const auto a = xobs::internal::makeInterned("qorv.vd");
    // Joined at run time, so equality cannot come from two identical literals sharing one address.
    const auto b = xobs::internal::makeInterned(std::string("qorv.") + "vd");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == xobs::internal::makeInterned("qorv"));
    EXPECT_EQ(a.str(), "qorv.vd");

    const auto empty = xobs::internal::makeInterned("");
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty == xobs::XOBInternedName());
    EXPECT_STREQ(empty.c_str(), "");
}

class HostRegistryTest : public HostFixture {};

TEST_F(HostRegistryTest, UnknownNamesAreNotFound) {
    registerNewPackage<EmptyParentPackage>("qorv");
    EXPECT_EQ(findPackage("qorv.vd"), nullptr);
    EXPECT_EQ(findPackage("vd"), nullptr);
    EXPECT_EQ(findClass("qorv.AutoGroup"), nullptr);
    EXPECT_EQ(findClass("qorv.vd.core.NoSuchClass"), nullptr);
    EXPECT_NE(findClass("qorv.vd.core.BlockSource"), nullptr) << "the host ships the core packages' classes";
}

TEST_F(HostRegistryTest, RegisteringANameAgainReplacesAndReleasesItsInformation) {
    registerNewPackage<EmptyParentPackage>("qorv.vd");
    xobs::XOBPackage* vd = findPackage("qorv.vd");
    qorv::vd::command::ki::registerAutoGroupWrapper(vd);
    xobs::XOBPackage::initializeAll();
    xobs::XOBPackageInfo* first = vd->getInfo();
    // The three blocks are the parent "qorv", created because it was missing, "vd" itself and the
    // AutoGroup class.
    ASSERT_EQ(extraBlocks(), 3);

    registerNewPackage<EmptyParentPackage>("qorv.vd");
    qorv::vd::command::ki::registerAutoGroupWrapper(vd);
    EXPECT_EQ(findPackage("qorv.vd"), vd) << "the package itself stays";
    EXPECT_NE(vd->getInfo(), first);
    EXPECT_FALSE(vd->isInitialized()) << "new information is initialised again";
    EXPECT_EQ(vd->getClasses().size(), 1u);
    EXPECT_EQ(extraBlocks(), 3) << "the replaced informations were released";
}

TEST_F(HostRegistryTest, AClassAndASubPackageCannotShareAName) {
    int reported = 0;
    // The handler refers to a local variable of this test; the fixture's TearDown installs an
    // empty handler so that it is not called later.
    matrix::detail::setLegacyHqErrorHandler(
        [&](const foundation::core::except::IUserException&) { ++reported; });
    registerNewPackage<EmptyParentPackage>("p");
    xobs::XOBPackage* p = findPackage("p");
    qorv::vd::command::ki::registerAutoGroupWrapper(p);
    registerNewPackage<EmptyParentPackage>("p.BindEvent");
    const long held = extraBlocks();

    // Runs one refused registration and checks that it was reported once, then thrown, and that
    // the block count is back at `held`.
    auto expectClash = [&](auto&& define) {
        const int before = reported;
        try {
            define();
            ADD_FAILURE() << "the clash was not reported";
        } catch (const foundation::core::except::IMsgIDException& e) {
            EXPECT_EQ(e.GetBaseMsgIDObj().catalog(), "VANTIX:class");
            EXPECT_EQ(e.GetBaseMsgIDObj().key(), "DefinitionOfExistingName");
        }
        EXPECT_EQ(reported, before + 1) << "reported to the host before it was thrown";
        EXPECT_EQ(extraBlocks(), held) << "the refused information was released";
    };
    // The clash is tried both ways: first a package takes the name of a class, then a class takes
    // the name of a package.
    expectClash([] { registerNewPackage<EmptyParentPackage>("p.AutoGroup"); });
    expectClash([&] { qorv::vd::command::ki::registerBindEventWrapper(p); });
    EXPECT_EQ(p->getClasses().size(), 1u);
}

// A package information that registers its sub-packages only when asked for them.
class OnDemandPackage : public EmptyParentPackage {
public:
    using EmptyParentPackage::EmptyParentPackage;
    // The host passes the last component, "lazy", not the dotted name. The sub-package has to be
    // registered before true is returned, since the lookup that asked then expects to find it.
    bool attemptToLoadSubPackage(const char* name) override {
        if (std::string(name) != "lazy") return false;
        registerNewPackage<EmptyParentPackage>("ondemand.lazy");
        return true;
    }
};

TEST_F(HostRegistryTest, APackageCanLoadASubPackageOnDemand) {
    registerNewPackage<OnDemandPackage>("ondemand");
    // Nothing has registered this name yet; the lookup itself triggers the loading.
    xobs::XOBPackage* lazy = findPackage("ondemand.lazy");
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(lazy->getParent(), findPackage("ondemand"));
    EXPECT_EQ(findPackage("ondemand.other"), nullptr);
}

}  // namespace
}  // namespace loadhooks_test
