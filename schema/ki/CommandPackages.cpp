/*
 * Ties two dotted package names to the registration of their classes. registerCommandPackages
 * makes one package object per name and hands it over; the classes follow when initializePackage
 * is called on it.
 */
#include "schema/ki/CommandPackages.hpp"

#include "bindings/ClassRegistration.hpp"
#include "host/xobs/Package.hpp"

namespace ki {

qorv_vd_commandPackage::qorv_vd_commandPackage(std::string_view dottedName)
    : EmptyParentPackage(dottedName) {}
qorv_vd_commandPackage::~qorv_vd_commandPackage() = default;

// The constant picks the classes, not the name passed to the constructor.
void qorv_vd_commandPackage::initializePackage(xobs::XOBPackage* package) {
    qorv::vd::command::ki::registerClassesOf(kDottedName, package);
}

qorv_vd_command_testPackage::qorv_vd_command_testPackage(std::string_view dottedName)
    : EmptyParentPackage(dottedName) {}
qorv_vd_command_testPackage::~qorv_vd_command_testPackage() = default;

void qorv_vd_command_testPackage::initializePackage(xobs::XOBPackage* package) {
    qorv::vd::command::ki::registerClassesOf(kDottedName, package);
}

void registerCommandPackages() {
    // The command classes refer to these classes; looking them up first has the
    // host load them before any package of ours exists.
    for (const char* name : {"qorv.vd.core.BlockSource", "qorv.vd.modelHierarchy.AnonymousBlockNode",
                             "diagram.editor.command.ActionOrigin"}) {
        xobs::XOBClass::getClass(xobs::internal::makeInterned(name), nullptr);
    }
    // The parent goes first. In the other order, registering the test package would find no
    // "qorv.vd.command" and put an EmptyParentPackage there, which registers no classes.
    rz::zero::ki::registerNewPackage<qorv_vd_commandPackage>(qorv_vd_commandPackage::kDottedName);
    rz::zero::ki::registerNewPackage<qorv_vd_command_testPackage>(qorv_vd_command_testPackage::kDottedName);
}

}  // namespace ki
