// The single instances of the per-type functions of the primitive payloads.
#include "rz/Value.hpp"

namespace rz::zero {

RZ_VALUE_FUNCTIONS_INSTANTIATE(std::uint64_t)
RZ_VALUE_FUNCTIONS_INSTANTIATE(std::int32_t)
RZ_VALUE_FUNCTIONS_INSTANTIATE(std::uint8_t)
RZ_VALUE_FUNCTIONS_INSTANTIATE(bool)
RZ_VALUE_FUNCTIONS_INSTANTIATE(std::u16string)

}  // namespace rz::zero
