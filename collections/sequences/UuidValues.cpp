// The per-type functions of boxed UUIDs, exported from the library so that
// every library boxes and compares UUIDs with the same functions.
#include "rz/Value.hpp"

#include <cstring>

namespace rz::zero {

using boost::uuids::uuid;

template <>
void Value::genericDeleter<uuid>(void* p) {
    delete static_cast<uuid*>(p);
}

template <>
void* Value::genericCloner<uuid>(const void* p) {
    return p ? new uuid(*static_cast<const uuid*>(p)) : nullptr;
}

template <>
bool Value::genericComparator<uuid>(const void* a, const void* b) {
    if (!a || !b) return a == b;
    return std::memcmp(a, b, sizeof(uuid)) == 0;
}

template <>
std::uint64_t Value::genericHasher<uuid>(const void* p) {
    return services::hashers::RZ0Hasher<uuid, void>{}(*static_cast<const uuid*>(p));
}

}  // namespace rz::zero
