// The boxed-value types of the command package: the type test and extraction of
// each type a command property holds, and how an element field is boxed. A type
// test compares the value's type by identity with the handle the package expects
// (a primitive type through the framework's global handle of it, an imported
// type cached once found; both read without a lock) and reports a mismatch with
// the qualified name of the type the value has.
#pragma once

#include "qorv/vd/BoxedTypes.hpp"
#include "qorv/vd/CoreTypes.hpp"
#include "rz/Value.hpp"
#include "schema/Export.hpp"

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>
#include <utility>

// The type tests and extractions of the imported enumerations and value structs
// the properties hold; the primitive types' tests are declared with Value itself.
// An enumeration is boxed as a 64-bit integer; its value is the low 32 bits. A
// struct value may arrive reflectively (a ReflectiveDataType); it is then
// converted into the native struct first.
#include "commands/detail/BoxedValues.gen.hpp"

namespace qorv::vd::command::detail {

/// A single value of `type` holding a heap copy of `payload`, with the per-type
/// functions of Payload.
template <class Payload, class Arg>
rz::zero::Value boxSingle(const rz::zero::meta::Type& type, Arg&& payload) {
    return rz::zero::Value::single<Payload>(type, std::forward<Arg>(payload));
}

/// The 64-bit box of a 32-bit enumeration value, widened with its sign.
template <class E>
std::uint64_t enumBox(E e) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(e)));
}
/// The enumeration value of a 64-bit box: its low 32 bits.
template <class E>
E enumUnbox(std::uint64_t box) noexcept {
    return static_cast<E>(static_cast<std::int32_t>(static_cast<std::uint32_t>(box)));
}

/// Qualified name of a value's type, for messages.
QORV_VD_COMMAND_API std::u16string typeNameOf(const rz::zero::Value& v);

}  // namespace qorv::vd::command::detail
