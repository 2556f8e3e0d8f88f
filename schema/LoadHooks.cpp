/*
 * Forwards the host's load call to ki::registerCommandPackages, through a once flag unless
 * omGetXobsUsingUSM() answers true; unloading undoes nothing.
 */
#include "schema/LoadHooks.hpp"

#include "host/hq.hpp"
#include "schema/ki/CommandPackages.hpp"

#include <mutex>

namespace {
std::once_flag g_registered;
}  // namespace

extern "C" void VXInitialize_qorv_vd_command() {
    if (omGetXobsUsingUSM()) {
        ki::registerCommandPackages();
        return;
    }
    std::call_once(g_registered, &ki::registerCommandPackages);
}

extern "C" void VXTerminate_qorv_vd_command() {}
