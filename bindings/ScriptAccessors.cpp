/*
 * Converts UUIDs to and from lower-case hyphenated text, where empty text stands for an absent
 * optional UUID.
 */
#include "bindings/ScriptAccessors.hpp"

#include "rz/UuidText.hpp"
#include "schema/errors/Messages.hpp"

#include <cstddef>

namespace qorv::vd::command::ki::detail {

namespace {

constexpr std::size_t kUuidTextLength = 36;

constexpr bool isHyphenAt(std::size_t i) noexcept { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::u16string uuidText(const boost::uuids::uuid& uuid) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text(kUuidTextLength, u'-');
    std::size_t at = 0;
    for (std::size_t byte = 0; byte < uuid.size(); ++byte) {
        // The hyphens are already in the prefilled text, so their positions are only skipped:
        // after four bytes, at is 8 and moves to 9.
        if (isHyphenAt(at)) ++at;
        text[at++] = kDigits[uuid.data[byte] >> 4];
        text[at++] = kDigits[uuid.data[byte] & 0xF];
    }
    return text;
}

std::u16string optionalUuidText(const boost::optional<boost::uuids::uuid>& uuid) {
    return uuid ? uuidText(*uuid) : std::u16string();
}

boost::uuids::uuid uuidFromText(std::u16string_view text) {
    boost::optional<boost::uuids::uuid> uuid = rz::zero::parseUuidText(text);
    // The dereference below relies on reportException not returning.
    if (!uuid) rz::zero::reportException(rz0::messages::InvalidValue());
    return *uuid;
}

boost::optional<boost::uuids::uuid> optionalUuidFromText(std::u16string_view text) {
    // Only empty text gives none; other text that does not parse is still refused.
    if (text.empty()) return boost::none;
    return uuidFromText(text);
}

}  // namespace qorv::vd::command::ki::detail
