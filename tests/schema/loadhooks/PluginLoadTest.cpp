// The plug-in loaded the way the host loads it: dlopen, then the exported hooks
// found by name. This executable links only the host, not the plug-in.
#include "host/hq.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(PluginLoadTest, TheExportedLoadHookRegistersThePackages) {
    xobs::testing::resetHost();
    omSetXobsUsingUSM(false);
    void* plugin = dlopen(VD_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    using Hook = void (*)();
    auto initialize = reinterpret_cast<Hook>(dlsym(plugin, "VXInitialize_qorv_vd_command"));
    auto terminate = reinterpret_cast<Hook>(dlsym(plugin, "VXTerminate_qorv_vd_command"));
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(terminate, nullptr);

    initialize();
    xobs::XOBPackage::initializeAll();
    xobs::XOBPackage* commands =
        xobs::XOBPackage::getPackage(xobs::internal::makeInterned("qorv.vd.command"));
    ASSERT_NE(commands, nullptr);
    const auto classes = commands->getClasses();
    ASSERT_EQ(classes.size(), 25u);
    EXPECT_STREQ(classes.front()->getInfo()->getQualifiedName(), "qorv.vd.command.AutoGroup");
    EXPECT_NE(xobs::XOBClass::getClass(xobs::internal::makeInterned("qorv.vd.command.test.Unknown"), nullptr),
              nullptr);
    terminate();

    // The host lets go of the plug-in's objects before it unloads the plug-in.
    xobs::testing::resetHost();
    EXPECT_EQ(dlclose(plugin), 0);
}

}  // namespace
