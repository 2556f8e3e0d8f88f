// The one strict reading of a UUID's text in the framework: exactly 36 ASCII
// units in 8-4-4-4-12 groups of hexadecimal digits (either case) joined by
// hyphens. Anything else (braces, spaces, trailing text, a NUL, any unit
// beyond ASCII) names no UUID: a text is never narrowed before it is read.
#pragma once

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <string_view>

namespace rz::zero {

/// The UUID the text spells, or none when it is not exactly a UUID's text.
boost::optional<boost::uuids::uuid> parseUuidText(std::u16string_view text) noexcept;
boost::optional<boost::uuids::uuid> parseUuidText(std::string_view text) noexcept;

}  // namespace rz::zero
