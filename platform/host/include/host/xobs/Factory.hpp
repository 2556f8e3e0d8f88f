// Services of the host's binding factory that plug-ins call: the self check of
// adapters and methods, host strings, the factory's string types, and copiers of
// value structures.
#pragma once

#include <new>
#include <string>

class hqArray;

namespace xobs::factory {

namespace impl {
/// Raises the host's "VANTIX:class" "InvalidHandle" error (reported to the host
/// first).
[[noreturn]] void throwInvalidHandle();

/// Raises the host's "VANTIX:class" error of that key (reported to the host first).
[[noreturn]] void throwHostError(const char* key);

/// Refuses a self handle without a bound element.
template <class Handle>
void validateSelfPointer(const Handle& self) {
    if (!self.getImpl()) throwInvalidHandle();
}
}  // namespace impl

/// The UTF-16 text of a host char array, every character (embedded NULs too).
/// Anything else is refused with the host's "VANTIX:class" "InvalidStringValue".
std::u16string extractString(const hqArray* array);

namespace detail {
/// Makes the factory's string data types ready; idempotent and thread-safe.
void initStringDataTypes();
/// How often initStringDataTypes was called, and whether the types are ready.
long initStringDataTypesCalls() noexcept;
}  // namespace detail

struct DataTypePolicy {};

template <class Policy>
struct Marshaler;

template <>
struct Marshaler<DataTypePolicy> {
    /// Copy-constructs the S at `source` in the raw storage at `destination`.
    /// Value structures with their own layout rules specialise it.
    template <class S>
    static void copier(void* destination, const void* source) {
        ::new (destination) S(*static_cast<const S*>(source));
    }
};

}  // namespace xobs::factory
