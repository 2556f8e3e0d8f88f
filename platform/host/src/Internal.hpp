// What the parts of the host tell each other and no plug-in sees.
#pragma once

#include "host/xobs/Interface.hpp"

namespace xobs::detail {

/// The end of a host object whose last reference went: its class information's
/// destroyInstance, then the registry forgets any binding still naming it.
void hostObjectEnded(XOBInterface* object, void* bound) noexcept;

/// Binds or unbinds a host object (the registry's side of a binding).
void setBinding(XOBInterface* object, void* bound, const XOBInternedName& name) noexcept;

/// Drops the binding that still names a host object that is ending.
void forgetHostObject(XOBInterface* object) noexcept;

}  // namespace xobs::detail
