// What the parts of the host tell each other and no plug-in sees.
#pragma once

#include "host/xobs/Interface.hpp"

#include <atomic>

namespace xobs::detail {

/// The end of a host object whose last reference went: its class information's
/// destroyInstance, then the registry forgets any binding still naming it.
void hostObjectEnded(XOBInterface* object, void* bound) noexcept;

/// Binds or unbinds a host object (the registry's side of a binding).
void setBinding(XOBInterface* object, void* bound, const XOBInternedName& name) noexcept;

/// Drops the binding that still names a host object that is ending.
void forgetHostObject(XOBInterface* object) noexcept;

/// Gives back one reference of `refs`, the count of `object`, under the
/// registry's lock; when it was the last, takes the object's binding out of the
/// registry's look-up in the same step and answers true. The binding itself
/// stays with the object until its destroyInstance removes it.
bool dropLastReference(XOBInterface* object, std::atomic<long>& refs) noexcept;

/// Marks the host object ending on this thread while it lives: the registry's
/// remove of the object bound to it then removes that object's own binding,
/// which is no longer in the look-up, and not one made since for the same object.
class EndingHostObject {
public:
    explicit EndingHostObject(XOBInterface* object) noexcept;
    ~EndingHostObject();
    EndingHostObject(const EndingHostObject&) = delete;
    EndingHostObject& operator=(const EndingHostObject&) = delete;

private:
    // An object ending inside another's destroyInstance nests.
    XOBInterface* m_outer;
};

}  // namespace xobs::detail
