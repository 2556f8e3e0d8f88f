// Element values: the type test by which an element is taken out of a boxed
// value (an element's reflective read of a single-valued reference property).
// Include this header wherever checkCompatible<ModelElement> or
// getValue<ModelElement> is used, so that every user calls the library's test.
#pragma once

#include "rz/Value.hpp"
#include "schema/Export.hpp"

namespace rz::zero {

/// Passes a single or optional value whose type is a class conforming to the
/// class of all elements. Raises CannotCastIncompatibleTypes with the qualified
/// name of the value's type otherwise: for a sequence value, a value of another
/// type, and a value with no type at all (then with an empty name).
template <>
QORV_VD_COMMAND_API void Value::checkCompatible<ModelElement>() const;

}  // namespace rz::zero
