// What the generated property accessor functions of the scripting classes share:
// UUIDs cross to the scripting side as text, the 36-character lower-case form in
// 8-4-4-4-12 groups, and come back only in exactly that form (either case).
#pragma once

#include "schema/Export.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <string>
#include <string_view>

namespace qorv::vd::command::ki::detail {

/// The text of `uuid`, one UTF-16 code unit per character, lower-case digits.
QORV_VD_COMMAND_API std::u16string uuidText(const boost::uuids::uuid& uuid);
/// The text of the held UUID; the empty text for none.
QORV_VD_COMMAND_API std::u16string optionalUuidText(const boost::optional<boost::uuids::uuid>& uuid);

/// The UUID that `text` spells: 32 hexadecimal digits of either case with a
/// hyphen after the 8th, 12th, 16th and 20th, and nothing else (no blanks,
/// braces or trailing characters). Any other text raises InvalidValue.
QORV_VD_COMMAND_API boost::uuids::uuid uuidFromText(std::u16string_view text);
/// None for the empty text, otherwise the UUID as uuidFromText reads it.
QORV_VD_COMMAND_API boost::optional<boost::uuids::uuid> optionalUuidFromText(std::u16string_view text);

}  // namespace qorv::vd::command::ki::detail
