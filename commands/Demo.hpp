// A demonstration of the command package through the framework's reflective
// interface only: one command of every class, built by the builder the schema
// registered for its class, with a value in every property, then read back.
#pragma once

#include "schema/Export.hpp"

#include <cstddef>
#include <ostream>

namespace qorv::vd::command {

/// Builds one command of every class of the package in a new model, through
/// the class's registered builder (`instantiateBuilder` and `setOrAdd` by
/// property handle), with a value in each of its properties; a multi-valued
/// property of commands gets a nested command through its live collection.
/// Writes each command to `out` as read back with `getPropertyValue`, one line
/// per property. Answers the number of commands built.
QORV_VD_COMMAND_API std::size_t runDemo(std::ostream& out);

}  // namespace qorv::vd::command
