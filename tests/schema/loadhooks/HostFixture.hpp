// Fixture of the load-hook tests: an empty host registry, the hook's direct
// branch switched off, calloc working, and a leak check of host blocks at the end.
#pragma once

#include "foundation/Alloc.hpp"
#include "host/hq.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace loadhooks_test {

using Log = std::vector<std::string>;

/// The three host classes the registration looks up before anything else.
inline const Log kLookups = {
    "getClass(qorv.vd.core.BlockSource)",
    "getClass(qorv.vd.modelHierarchy.AnonymousBlockNode)",
    "getClass(diagram.editor.command.ActionOrigin)",
};

/// Registration of both packages into a host that has none of their parents.
inline const Log kIntoEmptyHost = {
    "getPackage(qorv.vd)",
    "getPackage(qorv)",
    "addPackage(qorv)",
    "getPackage(qorv)",
    "addSubPackage(qorv: vd)",
    "getPackage(qorv.vd)",
    "addSubPackage(qorv.vd: command)",
    "getPackage(qorv.vd.command)",
    "addSubPackage(qorv.vd.command: test)",
};

/// Registration of both packages when "qorv.vd" is registered already.
inline const Log kBelowExistingParent = {
    "getPackage(qorv.vd)",
    "addSubPackage(qorv.vd: command)",
    "getPackage(qorv.vd.command)",
    "addSubPackage(qorv.vd.command: test)",
};

inline Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline xobs::XOBPackage* findPackage(const char* dottedName) {
    return xobs::XOBPackage::getPackage(xobs::internal::makeInterned(dottedName));
}

inline xobs::XOBClass* findClass(const char* dottedName) {
    return xobs::XOBClass::getClass(xobs::internal::makeInterned(dottedName), nullptr);
}

/// Number of packages and classes the host took since the last reset.
inline long hostAdds() {
    long n = 0;
    for (const auto& call : xobs::testing::hostCalls())
        if (call.kind != xobs::testing::HostCall::Kind::GetClass &&
            call.kind != xobs::testing::HostCall::Kind::GetPackage)
            ++n;
    return n;
}

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        xobs::testing::resetHost();
        omSetXobsUsingUSM(false);
        foundation::setCallocFailAfter(-1);
        m_startBlocks = foundation::liveHostBlocks();
    }

    void TearDown() override {
        foundation::setCallocFailAfter(-1);
        matrix::detail::setLegacyHqErrorHandler({});
        xobs::testing::resetHost();
        EXPECT_EQ(foundation::liveHostBlocks(), m_startBlocks) << "host blocks outlived the host";
    }

    /// Host blocks alive now beyond those alive when the test began.
    long extraBlocks() const { return foundation::liveHostBlocks() - m_startBlocks; }

    long m_startBlocks = 0;
};

}  // namespace loadhooks_test
