// A value of a structured data type held reflectively: the data type and one
// boxed value per member property, as callers that do not know the native struct
// (scripts, serialisers) build it. The data type's package registers a converter
// that turns it into the boxed native struct.
#pragma once

#include "rz/Value.hpp"
#include "rz/meta/Handles.hpp"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace rz::zero {

class ReflectiveDataType {
public:
    /// Makes the boxed native value of a reflective value of one data type.
    using Converter = Value (*)(const ReflectiveDataType& value);

    ReflectiveDataType() = default;
    explicit ReflectiveDataType(meta::Type dataType) : m_type(std::move(dataType)) {}

    const meta::Type& getDataType() const noexcept { return m_type; }
    /// Sets (or replaces) the value of one member.
    void setMember(const meta::Property& member, Value value);
    /// The value of a member, or null when it was never set.
    const Value* getMember(const meta::Property& member) const noexcept;
    const std::vector<std::pair<meta::Property, Value>>& members() const noexcept { return m_members; }

    /// The boxed native struct value, from the converter registered for the data
    /// type; raises a framework message when there is none.
    Value toNonReflectiveDataTypeValue() const;

    /// Registers (or replaces) the converter of a data type.
    static void registerConverter(const meta::Type& dataType, Converter converter);

    /// Same data type and, member by member, equal values.
    friend bool operator==(const ReflectiveDataType& a, const ReflectiveDataType& b);
    std::uint64_t hash() const noexcept;

    /// Wraps this value as a boxed value typed as its data type, with the
    /// reflective flag set.
    Value box() const;

private:
    meta::Type m_type;
    std::vector<std::pair<meta::Property, Value>> m_members;
};

}  // namespace rz::zero

template <>
struct std::hash<rz::zero::ReflectiveDataType> {
    std::size_t operator()(const rz::zero::ReflectiveDataType& v) const noexcept { return v.hash(); }
};

namespace rz::zero {
RZ_VALUE_FUNCTIONS_EXTERN(ReflectiveDataType)
}  // namespace rz::zero
