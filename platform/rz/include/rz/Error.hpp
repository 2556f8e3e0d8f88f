// Framework failures raised by the platform itself (catalogue "rz0:messages").
#pragma once

#include "foundation/core/except/Exception.hpp"

#include <string>

namespace rz::zero::detail {

/// A change (a property, a collection, a destruction) of an element that is no
/// longer valid: destroyed, or its creation rolled back. One argument: the
/// element's identifier.
inline constexpr const char* kInvalidElement = "InvalidElement";

/// Raises a framework message with the given key and UTF-16 arguments.
[[noreturn]] inline void raise(const char* key, std::vector<std::u16string> args = {}) {
    foundation::core::except::throwFrameworkMessage("rz0:messages", key, std::move(args));
}

}  // namespace rz::zero::detail
