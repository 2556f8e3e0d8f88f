// The body of the composite command's scripting method "createIntoCommands": a
// script creates a command in the composite's model, appends it to the
// composite's commands and gets it back bound to a host object.
#pragma once

#include "schema/Export.hpp"

#include "host/Array.hpp"

#include <cstdint>

namespace qorv::vd::command::ki {

/// Runs "createIntoCommands" as the host calls a method object: argument 1 is the
/// composite; argument 2 initial values (a structure or object, element 0 used,
/// whose "class" field may name the command class) or a UUID text; argument 3
/// the UUID text after initial values. Without a UUID the command gets a fresh
/// one. Sets the result count to 1 and, when the host passed a result array,
/// binds the new command to a host object in the first result, with one
/// reference for the binding.
///
/// Refused before anything is created, leaving the model and the composite as
/// they were: no arguments or an empty, unbound or invalid composite
/// ("VANTIX:class" "InvalidHandle"); a proxy composite (CannotModifyProxy);
/// initial values that make no builder of a command, a UUID text that is no
/// UUID, a UUID before initial values (InvalidValue).
QORV_VD_COMMAND_API void createIntoCommands(std::int32_t& resultCount, hqArray** results,
                                            std::int32_t argumentCount, hqArray* const* arguments);

}  // namespace qorv::vd::command::ki
