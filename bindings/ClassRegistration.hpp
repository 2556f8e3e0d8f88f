// Registration of the scripting classes: the table of every class's register
// function (generated from the class table, in registration order: the 25
// command classes in alphabetical order, then the test class) and the package
// initialisation's run over it. The class informations themselves are the
// generated bindings/XWrapper.gen.hpp.
#pragma once

#include "schema/Export.hpp"

#include "host/xobs/Package.hpp"

#include <span>
#include <string_view>

namespace qorv::vd::command::ki {

/// One class registration: the class's dotted name and its register function.
struct ClassRegistration {
    const char* qualifiedName;
    void (*registerClass)(xobs::XOBPackage* package);
};

/// Every class registration, in registration order.
QORV_VD_COMMAND_API std::span<const ClassRegistration> classRegistrations();

/// Runs, in registration order, the registration of every class that lies directly
/// in the package of that dotted name. Exceptions propagate; the classes
/// registered before stay registered.
QORV_VD_COMMAND_API void registerClassesOf(std::string_view packageName, xobs::XOBPackage* package);

}  // namespace qorv::vd::command::ki
