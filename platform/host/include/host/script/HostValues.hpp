// Script values of the host's own kinds that a script writes as literals: an
// object of an enumeration class (`qorv.vd.core.EventScope.Global`) and a
// value-structure object holding its own copy of a value.
#pragma once

#include "host/script/Driver.hpp"
#include "host/xobs/BindingRegistry.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace xobs::script {

/// A 1-by-1 object of the enumeration class `className` over the value
/// (`qorv.vd.core.EventScope(2)`). A value that names no literal of an
/// enumeration class the host ships, or any value for a class that is no such
/// enumeration, is refused with "VANTIX:class" "InvalidEnumerationValue" (the
/// class name and the value as arguments) and nothing is made.
Value enumeration(std::string_view className, std::int64_t value);

/// A 1-by-1 host object of the value-structure type `typeName` holding its own
/// copy of `value`, made by `copier`.
template <class S>
Value valueStructure(std::string_view typeName, const S& value, void (*copier)(void*, const void*)) {
    return Value(xobs::factory::basic::BindingRegistry::announceWithoutStoring(
        value, xobs::internal::makeInterned(std::string(typeName)), copier));
}

}  // namespace xobs::script
