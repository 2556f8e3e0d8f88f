#include "bindings/ScriptAccessors.hpp"

#include "schema/errors/Messages.hpp"

#include <cstddef>

namespace qorv::vd::command::ki::detail {

namespace {

constexpr std::size_t kUuidTextLength = 36;

constexpr bool isHyphenAt(std::size_t i) noexcept { return i == 8 || i == 13 || i == 18 || i == 23; }

/// The value of one hexadecimal digit, or -1. Every code unit outside ASCII is
/// no digit: the text is read as its UTF-8 form would be, where such a unit
/// (an unpaired surrogate included) never spells a digit.
constexpr int hexValue(char16_t c) noexcept {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

std::u16string uuidText(const boost::uuids::uuid& uuid) {
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    std::u16string text(kUuidTextLength, u'-');
    std::size_t at = 0;
    for (std::size_t byte = 0; byte < uuid.size(); ++byte) {
        if (isHyphenAt(at)) ++at;
        text[at++] = kDigits[uuid.data[byte] >> 4];
        text[at++] = kDigits[uuid.data[byte] & 0xF];
    }
    return text;
}

std::u16string optionalUuidText(const boost::optional<boost::uuids::uuid>& uuid) {
    return uuid ? uuidText(*uuid) : std::u16string();
}

boost::optional<boost::uuids::uuid> parseUuidText(std::u16string_view text) noexcept {
    if (text.size() != kUuidTextLength) return boost::none;
    boost::uuids::uuid uuid{};
    std::size_t at = 0;
    for (std::size_t byte = 0; byte < uuid.size(); ++byte) {
        if (isHyphenAt(at) && text[at++] != u'-') return boost::none;
        const int high = hexValue(text[at++]);
        const int low = hexValue(text[at++]);
        if (high < 0 || low < 0) return boost::none;
        uuid.data[byte] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return uuid;
}

boost::uuids::uuid uuidFromText(std::u16string_view text) {
    boost::optional<boost::uuids::uuid> uuid = parseUuidText(text);
    if (!uuid) rz::zero::reportException(rz0::messages::InvalidValue());
    return *uuid;
}

boost::optional<boost::uuids::uuid> optionalUuidFromText(std::u16string_view text) {
    if (text.empty()) return boost::none;
    return uuidFromText(text);
}

}  // namespace qorv::vd::command::ki::detail
