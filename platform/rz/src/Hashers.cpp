// The process's key of the UUID hash.
#include "rz/Hashers.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <system_error>

namespace rz::zero::services::hashers {

namespace {

/// Sixteen bytes from the kernel's random source. getrandom waits only until
/// the source is seeded, early in boot; without a key the framework cannot
/// hash safely, so a failure ends the process as the library loads.
UuidHashKey drawKey() {
    UuidHashKey key;
    unsigned char bytes[sizeof key];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "drawing the UUID hash key");
        }
        got += static_cast<std::size_t>(n);
    }
    std::memcpy(&key, bytes, sizeof key);
    return key;
}

}  // namespace

// Initialised before every other object of the library with a dynamic
// initialiser (libraries that use this one are initialised after it), so that
// nothing ever hashes under the zero key that precedes it.
__attribute__((init_priority(101))) const UuidHashKey uuidHashKey = drawKey();

}  // namespace rz::zero::services::hashers
