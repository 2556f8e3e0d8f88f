// Every calloc of registration and definition failed in turn: the failure
// surfaces as the foundation allocation failure, and nothing that was not yet
// handed to the host is left behind.
#include "ScriptFixture.hpp"

namespace bindings_test {
namespace {

/// Registers both packages, initialises them and defines every class.
void registerAndDefine() {
    VXInitialize_qorv_vd_command();
    xobs::XOBPackage::initializeAll();
    for (const std::string& dotted : allClasses()) classNamed(dotted);
}

TEST_F(ScriptTest, EveryCallocFailurePointOfRegistrationAndDefinition) {
    long k = 0;
    for (;; ++k) {
        SCOPED_TRACE("calloc fails after " + std::to_string(k) + " blocks");
        xobs::testing::resetHost();
        ASSERT_EQ(foundation::liveHostBlocks(), m_blocks);
        foundation::setCallocFailAfter(k);
        bool failed = false;
        try {
            registerAndDefine();
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        foundation::setCallocFailAfter(-1);
        // What the host took is the host's; all of it goes with the host.
        xobs::testing::resetHost();
        EXPECT_EQ(foundation::liveHostBlocks(), m_blocks);
        if (!failed) break;
        // After a failure the host still completes the registration and definition.
        registerAndDefine();
        for (const std::string& dotted : allClasses()) ASSERT_TRUE(classNamed(dotted)->isDefined()) << dotted;
    }
    // Two package informations, two parents, 26 class informations and
    // 52 or 53 method objects per complete run.
    EXPECT_EQ(k, 4 + 26 + 26 * 2 + 1);
    xobs::testing::resetHost();
    VXInitialize_qorv_vd_command();
    xobs::XOBPackage::initializeAll();
}

}  // namespace
}  // namespace bindings_test
