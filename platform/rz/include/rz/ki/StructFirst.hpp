// Builders whose class the initial values choose: what a script hands to a
// method that creates an element of a class it may name itself (the composite
// command's nested creation).
#pragma once

#include "host/Array.hpp"
#include "rz/Builder.hpp"
#include "rz/ModelHandle.hpp"

#include <cstddef>
#include <memory>

namespace rz::zero::ki::detail {

/// The name of the structure field that names the class to build.
inline constexpr const char* kClassField = "class";

/// A builder in `model` for the class that element `index` of `init` chooses,
/// with its initial values:
///  - a structure: the class its text field "class" names (a dotted or scoped
///    name), or `base` when it has no such field; the other fields are set as
///    createBuilderFromStruct sets them (an unknown field is "InvalidValue");
///  - an object of a scripting class: that class, with the values of the
///    element bound to the object, as createBuilderFromStruct copies them.
/// None for an empty array, an index out of range, any other array, and a class
/// that the registry does not know or that is neither `base` nor derived from
/// it. Nothing is created.
std::unique_ptr<ModelElement::Builder> createBuilderFromStructFirst(const hqArray* init, std::size_t index,
                                                                    const Model& model,
                                                                    const meta::Class& base);

}  // namespace rz::zero::ki::detail
