#include "rz/UuidText.hpp"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace rz::zero {

namespace {

constexpr std::size_t kTextLength = 36;

constexpr bool isHyphenPosition(std::size_t i) noexcept { return i == 8 || i == 13 || i == 18 || i == 23; }

/// The value of an ASCII hexadecimal digit, or -1. Takes the unit unnarrowed,
/// so that no unit beyond ASCII can pass for a digit.
constexpr int hexValue(char32_t c) noexcept {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
    return -1;
}

template <class Unit>
boost::optional<boost::uuids::uuid> parse(std::basic_string_view<Unit> text) noexcept {
    if (text.size() != kTextLength) return boost::none;
    boost::uuids::uuid out{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < kTextLength; ++i) {
        // Widened without sign extension, so that a char above 0x7f stays above it.
        const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<Unit>>(text[i]));
        if (isHyphenPosition(i)) {
            if (c != U'-') return boost::none;
            continue;
        }
        const int v = hexValue(c);
        if (v < 0) return boost::none;
        auto& byte = out.data[nibble / 2];
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
        ++nibble;
    }
    return out;
}

}  // namespace

boost::optional<boost::uuids::uuid> parseUuidText(std::u16string_view text) noexcept { return parse(text); }

boost::optional<boost::uuids::uuid> parseUuidText(std::string_view text) noexcept { return parse(text); }

}  // namespace rz::zero
