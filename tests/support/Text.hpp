// UTF-16 text of names and messages as plain strings, for comparisons and
// failure messages in tests.
#pragma once

#include <string>

namespace vdtest {

/// Each UTF-16 unit as one char: exact for the ASCII names the tests use.
inline std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

}  // namespace vdtest
