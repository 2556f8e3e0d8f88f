// UTF-16 and UTF-8 conversion.
#pragma once

#include <string>
#include <string_view>

namespace fl::i18n {

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ustring_to_utf8(std::u16string_view s);

/// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string utf8_to_ustring(std::string_view s);

}  // namespace fl::i18n
