// The two scripting packages of the command library, "qorv.vd.command" and its
// sub-package "qorv.vd.command.test", and the registration the load hook runs.
#pragma once

#include "schema/Export.hpp"
#include "schema/ki/EmptyParentPackage.hpp"

namespace ki {

/// "qorv.vd.command": initialising it registers the 25 command classes.
class QORV_VD_COMMAND_API qorv_vd_commandPackage : public rz::zero::ki::EmptyParentPackage {
public:
    static constexpr const char* kDottedName = "qorv.vd.command";
    explicit qorv_vd_commandPackage(std::string_view dottedName = kDottedName);
    ~qorv_vd_commandPackage() override;
    void initializePackage(xobs::XOBPackage* package) override;
};

/// "qorv.vd.command.test": initialising it registers the test class.
class QORV_VD_COMMAND_API qorv_vd_command_testPackage : public rz::zero::ki::EmptyParentPackage {
public:
    static constexpr const char* kDottedName = "qorv.vd.command.test";
    explicit qorv_vd_command_testPackage(std::string_view dottedName = kDottedName);
    ~qorv_vd_command_testPackage() override;
    void initializePackage(xobs::XOBPackage* package) override;
};

/// Looks up the three host classes the command classes build on, then registers
/// the two packages with the host, creating any missing parent package.
QORV_VD_COMMAND_API void registerCommandPackages();

}  // namespace ki
