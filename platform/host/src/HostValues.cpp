/*
 * Builds a one-element enumeration array: an int32 array holds the number, and an object array of
 * the named class wraps a copy of it.
 */
#include "host/script/HostValues.hpp"

#include <memory>

namespace xobs::script {

Value enumeration(std::string_view className, std::int32_t value) {
    Value values(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
    values.get()->words()[0] = static_cast<std::uint32_t>(value);
    return Value(omCreateBuiltinBasedArrayFromUnderlyingArray(
        xobs::internal::makeInterned(std::string(className)), values.get()));
}

}  // namespace xobs::script
