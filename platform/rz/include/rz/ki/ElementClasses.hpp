// Scripting classes of elements whose class information is no plug-in's: the
// host ships them (the editor's base command), and the framework gives them the
// release of their bindings.
#pragma once

#include <string>

namespace rz::zero::ki {

/// Gives the shipped scripting class `dottedName` a class information whose
/// destroyInstance removes the binding of a dying host object and gives back
/// the one element reference that the binding held. Thread-safe; installing a
/// name again changes nothing.
void installElementClass(const std::string& dottedName);

}  // namespace rz::zero::ki
