// The host a benchmarked script runs in: the framework's scripting classes and
// both command packages registered and initialised, once per process, with the
// host's call log off so that it weighs on no figure.
#pragma once

#include "host/hq.hpp"
#include "host/xobs/Package.hpp"
#include "host/xobs/Testing.hpp"
#include "rz/ki/Scripting.hpp"
#include "schema/LoadHooks.hpp"

namespace vdbench {

inline void startHost() {
    static const bool started = [] {
        xobs::testing::setHostCallLogging(false);
        rz::zero::ki::installFrameworkClasses();
        omSetXobsUsingUSM(false);
        VXInitialize_qorv_vd_command();
        xobs::XOBPackage::initializeAll();
        return true;
    }();
    (void)started;
}

}  // namespace vdbench
