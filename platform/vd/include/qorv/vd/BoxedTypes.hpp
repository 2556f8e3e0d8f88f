// The per-type functions of boxed values of the model hierarchy's parameter
// structs, instantiated once in this library so that every library boxing them
// carries the same functions.
#pragma once

#include "qorv/vd/CoreTypes.hpp"
#include "rz/Value.hpp"

namespace rz::zero {
RZ_VALUE_FUNCTIONS_EXTERN(qorv::vd::modelHierarchy::SubsystemParams)
RZ_VALUE_FUNCTIONS_EXTERN(qorv::vd::modelHierarchy::ModelBlockParams)
RZ_VALUE_FUNCTIONS_EXTERN(qorv::vd::modelHierarchy::AnonymousBlockParams)
}  // namespace rz::zero
