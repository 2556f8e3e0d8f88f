// The framework's side of scripting: the scripting class names meta-classes
// record, the helpers scripting bindings build on (reading a UUID and initial
// property values from host arrays), and the framework's own scripting classes
// (models, meta-classes, collections), whose class information gives back what
// their bindings hold when a host object dies.
#pragma once

#include "host/Array.hpp"
#include "host/xobs/Interned.hpp"
#include "rz/Builder.hpp"
#include "rz/ModelHandle.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstddef>
#include <memory>

namespace rz::zero::ki {

/// The scripting class name a meta-class records (its dotted name for a
/// registered class); null for an empty handle or a class that records none.
const char* scriptingClassName(const meta::Class& cls) noexcept;

/// The interned form of a meta-class's scripting class name; the empty interned
/// name when it records none.
xobs::XOBInternedName internedScriptingClassName(const meta::Class& cls);

/// Gives the framework's scripting classes ("rz.zero.Model", "rz.zero.meta.Class"
/// and the collection classes) their class information, once per process.
///
/// Their destroyInstance removes the binding and gives back the one reference it
/// held: on the model, on the meta-class, and on the owning element of a
/// collection (a primitive collection is bound as `AbstractPrimitiveCollection
/// const*`, a reference collection as `ReferenceCollection const*`).
void installFrameworkClasses();

/// The host object of a model for scripts (1-by-1 object array, owned by the
/// caller): the first announcement binds a new host object under the model's
/// scripting class name and takes one reference on the model for the binding.
/// An empty model answers an empty object array.
hqArray* announceModel(const Model& model);

namespace detail {

/// The UUID a host char array spells in the strict grammar (36 characters,
/// 8-4-4-4-12 hexadecimal groups of either case joined by hyphens); none for any
/// other text or any other array.
boost::optional<boost::uuids::uuid> extractUuid(const hqArray* array) noexcept;

/// A builder of exactly `cls` in `model` with the initial values that element
/// `index` of `init` gives:
///  - a structure: each field names a property of the class (own or inherited)
///    and is set through the builder's setOrAdd; an unknown field, a value that
///    does not convert to the property's type, or a property that cannot be set
///    this way (value structures, nested commands) is refused with
///    "rz0:messages" "InvalidValue"; an enumeration property takes a literal's
///    name, an object of the enumeration's class or a number, and a number or
///    object whose whole value no literal has is refused with "rz0:messages"
///    "InvalidEnumerationValue" (the enumeration's name and the value);
///  - an object of a scripting class: the class must be `cls` (anything else is
///    "InvalidValue"); the single-valued properties that the element bound to the
///    object has are copied.
/// Any other array, or an index out of range, is "InvalidValue". Nothing is
/// created.
std::unique_ptr<ModelElement::Builder> createBuilderFromStruct(const hqArray* init, std::size_t index,
                                                               const Model& model, const meta::Class& cls);

}  // namespace detail
}  // namespace rz::zero::ki
