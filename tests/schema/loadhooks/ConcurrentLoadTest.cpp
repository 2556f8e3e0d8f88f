// The load hook called from several threads at once: the once flag lets one run
// register while the others wait, and the direct branch leaves the host's
// registry consistent.
#include "HostFixture.hpp"

#include "schema/LoadHooks.hpp"

#include "support/Threads.hpp"

namespace loadhooks_test {
namespace {

using vdtest::together;

class ConcurrentLoadTest : public HostFixture {};

TEST_F(ConcurrentLoadTest, ConcurrentFirstCallsRegisterOnce) {
    omSetXobsUsingUSM(false);
    together([](int) {
        VXInitialize_qorv_vd_command();
        // Whoever returns finds the registration complete.
        EXPECT_NE(findPackage("qorv.vd.command.test"), nullptr);
    });
    const Log log = xobs::testing::hostCallLog();
    const Log once = kLookups + kIntoEmptyHost;
    ASSERT_GE(log.size(), once.size());
    EXPECT_EQ(Log(log.begin(), log.begin() + static_cast<long>(once.size())), once);
    EXPECT_EQ(hostAdds(), 4);
}

TEST_F(ConcurrentLoadTest, ConcurrentDirectRunsKeepTheRegistryConsistent) {
    omSetXobsUsingUSM(true);
    together([](int) {
        VXInitialize_qorv_vd_command();
        xobs::XOBPackage::initializeAll();
    });
    xobs::XOBPackage::initializeAll();
    EXPECT_EQ(findPackage("qorv.vd.command")->getClasses().size(), 25u);
    EXPECT_EQ(findPackage("qorv.vd.command.test")->getClasses().size(), 1u);
    EXPECT_EQ(extraBlocks(), 4 + 26) << "every replaced information was released";
}

}  // namespace
}  // namespace loadhooks_test
