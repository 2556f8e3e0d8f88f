// The load and unload hooks: the host calls they make, in order, the once flag,
// re-registration, and what happens when an allocation or the host fails.
#include "HostFixture.hpp"

#include "schema/LoadHooks.hpp"
#include "schema/ki/EmptyParentPackage.hpp"
#include "support/Sanitizers.hpp"

#include <new>

namespace loadhooks_test {
namespace {

using xobs::testing::hostCallLog;

// Pins down the host calls of the load hook, in order, and who owns each information object
// afterwards. A run looks up three host classes, then registers the commands package and the test
// package below it, creating missing parents on the way. Live blocks are set against the packages
// the host took: a difference would mean a leak or an early release. The log keeps growing, and
// the tests' own lookups write to it too, so it is cleared before a run that is judged alone and
// compared before further lookups.
class LoadHookTest : public HostFixture {};

TEST_F(LoadHookTest, IntoAnEmptyHostCreatesBothParentsOutermostFirst) {
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), kLookups + kIntoEmptyHost);
    EXPECT_EQ(extraBlocks(), 4) << "qorv, vd, command and test belong to the host";

    // The two parents made for the missing names are plain parent packages.
    xobs::XOBPackage::initializeAll();
    for (const char* parent : {"qorv", "qorv.vd"}) {
        xobs::XOBPackage* package = findPackage(parent);
        ASSERT_NE(package, nullptr) << parent;
        EXPECT_TRUE(package->getClasses().empty()) << parent;
        EXPECT_TRUE(package->isInitialized()) << parent;
    }
    EXPECT_STREQ(findPackage("qorv.vd")->getInfo()->getName(), "vd");
}

TEST_F(LoadHookTest, AnExistingParentIsUsedUnchanged) {
    // This also creates "qorv", so both parents exist before the hook runs.
    rz::zero::ki::registerNewPackage<rz::zero::ki::EmptyParentPackage>("qorv.vd");
    xobs::XOBPackageInfo* qorv = findPackage("qorv")->getInfo();
    xobs::XOBPackageInfo* vd = findPackage("qorv.vd")->getInfo();
    // Drops the entries made by the setup and the lookups above, which would otherwise precede
    // those of the hook.
    xobs::testing::clearHostCalls();

    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), kLookups + kBelowExistingParent);
    EXPECT_EQ(findPackage("qorv")->getInfo(), qorv);
    EXPECT_EQ(findPackage("qorv.vd")->getInfo(), vd);
    // Two blocks belong to the parents registered by this test and two to the packages added by
    // the hook.
    EXPECT_EQ(extraBlocks(), 4);
}

TEST_F(LoadHookTest, RegistersOnceWhenTheHostAnswersFalse) {
    omSetXobsUsingUSM(false);
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), kLookups + kIntoEmptyHost);

    xobs::testing::clearHostCalls();
    VXInitialize_qorv_vd_command();
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), Log{}) << "later calls return at once";
}

TEST_F(LoadHookTest, RegistersOnEveryCallWhenTheHostAnswersTrue) {
    omSetXobsUsingUSM(true);
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), kLookups + kIntoEmptyHost);

    for (int run = 2; run <= 3; ++run) {
        xobs::testing::clearHostCalls();
        VXInitialize_qorv_vd_command();
        // The first run left "qorv.vd" registered, so later runs take the shorter path and replace
        // the information of the two packages below it.
        EXPECT_EQ(hostCallLog(), kLookups + kBelowExistingParent) << "run " << run;
    }
    EXPECT_EQ(extraBlocks(), 4) << "the host released the information objects it replaced";
    EXPECT_NE(findPackage("qorv.vd.command.test"), nullptr);
}

TEST_F(LoadHookTest, AFailedRunLeavesTheOnceFlagUnset) {
    if (!vdtest::kCallOnceRetriesAfterAThrow) GTEST_SKIP() << vdtest::kCallOnceRetryUnavailable;
    omSetXobsUsingUSM(false);
    foundation::setCallocFailAfter(0);
    EXPECT_THROW(VXInitialize_qorv_vd_command(), std::bad_alloc);
    EXPECT_EQ(hostCallLog(), kLookups) << "nothing was registered";
    EXPECT_EQ(extraBlocks(), 0);

    foundation::setCallocFailAfter(-1);
    xobs::testing::clearHostCalls();
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), kLookups + kIntoEmptyHost);

    xobs::testing::clearHostCalls();
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), Log{});
}

// Allocations of one run, in order: the commands package, the parent "vd", the
// parent "qorv", the test package. Whatever fails, the objects not yet handed to
// the host are released and those handed over stay registered.
TEST_F(LoadHookTest, ACallocFailureReleasesWhatTheHostHasNotTaken) {
    omSetXobsUsingUSM(true);
    // Indexed by the number of blocks granted. With n = 2 the commands package and "vd" exist when
    // the block for "qorv" fails, but neither has been handed over, so both are released and the
    // host took 0. With n = 3 those three are handed over before the test package is allocated, so
    // 3 stay.
    const long addsBeforeFailure[] = {0, 0, 0, 3};
    for (long n = 0; n < 4; ++n) {
        SCOPED_TRACE("calloc fails after " + std::to_string(n) + " blocks");
        // The reset removes the parents left by the previous round, so each round needs the same
        // four blocks again, and it restarts the count behind hostAdds.
        xobs::testing::resetHost();
        foundation::setCallocFailAfter(n);
        try {
            VXInitialize_qorv_vd_command();
            ADD_FAILURE() << "the load hook did not report the failure";
        } catch (const std::bad_alloc&) {
        }
        foundation::setCallocFailAfter(-1);
        EXPECT_EQ(hostAdds(), addsBeforeFailure[n]);
        EXPECT_EQ(extraBlocks(), hostAdds()) << "every block left is one the host holds";
    }

    xobs::testing::resetHost();
    // Four blocks are exactly enough, which shows that a complete run does not need a fifth.
    foundation::setCallocFailAfter(4);
    VXInitialize_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), kLookups + kIntoEmptyHost);
}

// A host that does not find a parent right after registering it: the run stops
// with an error instead of adding to a missing package.
TEST_F(LoadHookTest, AParentTheHostLosesIsReportedNotUsed) {
    if (!vdtest::kCallOnceRetriesAfterAThrow) GTEST_SKIP() << vdtest::kCallOnceRetryUnavailable;
    struct Case {
        const char* lost;
        Log calls;
        long blocksHeldByHost;
    };
    const Case cases[] = {
        {"qorv", {"getPackage(qorv.vd)", "getPackage(qorv)", "addPackage(qorv)", "getPackage(qorv)"}, 1},
        {"qorv.vd",
         {"getPackage(qorv.vd)", "getPackage(qorv)", "addPackage(qorv)", "getPackage(qorv)",
          "addSubPackage(qorv: vd)", "getPackage(qorv.vd)"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lost);
        xobs::testing::resetHost();
        xobs::testing::hidePackage(c.lost);
        try {
            VXInitialize_qorv_vd_command();
            ADD_FAILURE() << "the load hook did not report the missing parent";
        } catch (const foundation::core::except::IMsgIDException& e) {
            const resource_core::BaseMsgID& msg = e.GetBaseMsgIDObj();
            EXPECT_EQ(msg.catalog(), "rz0:messages");
            EXPECT_EQ(msg.key(), "NoSuchPackage");
            ASSERT_EQ(msg.arguments().size(), 1u);
            EXPECT_EQ(std::get<std::u16string>(msg.arguments()[0]),
                      std::u16string(c.lost, c.lost + std::char_traits<char>::length(c.lost)));
        }
        EXPECT_EQ(hostCallLog(), kLookups + c.calls);
        EXPECT_EQ(extraBlocks(), c.blocksHeldByHost) << "the packages not handed over were released";
    }
}

TEST_F(LoadHookTest, TerminateChangesNothingTheHostCanObserve) {
    // Terminating without an earlier initialisation is allowed and makes no host call.
    VXTerminate_qorv_vd_command();
    EXPECT_EQ(hostCallLog(), Log{});
    EXPECT_EQ(extraBlocks(), 0);

    VXInitialize_qorv_vd_command();
    xobs::XOBPackage::initializeAll();
    const Log before = hostCallLog();
    const long blocks = extraBlocks();
    VXTerminate_qorv_vd_command();
    VXTerminate_qorv_vd_command();
    // Terminating, even twice, does not unregister anything: the packages belong to the host and
    // stay until it drops them.
    EXPECT_EQ(hostCallLog(), before);
    EXPECT_EQ(extraBlocks(), blocks);
    ASSERT_NE(findPackage("qorv.vd.command"), nullptr);
    EXPECT_EQ(findPackage("qorv.vd.command")->getClasses().size(), 25u);
    EXPECT_NE(findClass("qorv.vd.command.test.Unknown"), nullptr);
}

}  // namespace
}  // namespace loadhooks_test
