/*
 * Calls the register functions of the table entries whose package matches, in table order.
 */
#include "bindings/ClassRegistration.hpp"

namespace qorv::vd::command::ki {

void registerClassesOf(std::string_view packageName, xobs::XOBPackage* package) {
    for (const ClassRegistration& entry : classRegistrations()) {
        const std::string_view name = entry.qualifiedName;
        const auto dot = name.rfind('.');
        // The match is exact: "a.b.C" registers for "a.b", not for "a".
        if (dot != std::string_view::npos && name.substr(0, dot) == packageName) entry.registerClass(package);
    }
}

}  // namespace qorv::vd::command::ki
