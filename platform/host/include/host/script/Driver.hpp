// The script driver: runs what a script's statements make the host do
// (`obj = Class(args)`, `obj.prop`, `obj.prop = v`, `obj.method(args)`,
// `Class.method(args)`, `clear obj`), turning script values into host values and
// back. Tests and the example host drive plug-ins through it.
#pragma once

#include "host/Array.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xobs::script {

/// A script variable: owns one host array (or none, after release).
class Value {
public:
    Value() noexcept = default;
    /// Adopts an array the caller owns.
    explicit Value(hqArray* array) noexcept : m_array(array) {}
    /// Script values have value semantics: a copy is deep and shares host objects.
    Value(const Value& o) : m_array(hqDuplicateArray(o.m_array)) {}
    Value(Value&& o) noexcept : m_array(std::exchange(o.m_array, nullptr)) {}
    Value& operator=(Value o) noexcept {
        std::swap(m_array, o.m_array);
        return *this;
    }
    ~Value() { hqDestroyArray(m_array); }
    void swap(Value& o) noexcept { std::swap(m_array, o.m_array); }

    static Value text(std::u16string_view text);
    static Value number(double value);
    static Value uint64(std::uint64_t value);
    static Value int32(std::int32_t value);
    static Value logical(bool value);
    /// The empty value `[]` (a 0-by-0 double array).
    static Value empty();
    /// A 1-by-1 structure with these fields, in order.
    static Value structure(std::vector<std::pair<std::string, Value>> fields);

    Value copy() const { return *this; }

    hqArray* get() const noexcept { return m_array; }
    hqArray* release() noexcept { return std::exchange(m_array, nullptr); }
    explicit operator bool() const noexcept { return m_array != nullptr; }

    std::size_t elementCount() const noexcept { return m_array ? m_array->elementCount() : 0; }
    /// The text of a char array.
    std::u16string toText() const;
    /// Element 0 of a numeric or logical array as an unsigned or signed integer,
    /// a number or a truth value.
    std::uint64_t toUInt64() const;
    std::int64_t toInt64() const;
    double toNumber() const;
    bool toBool() const;
    /// The host object at element `index` of an object array, or null.
    XOBInterface* object(std::size_t index = 0) const noexcept {
        return m_array ? m_array->object(index) : nullptr;
    }

private:
    hqArray* m_array = nullptr;
};

/// The host's side of the statements. Names that do not resolve raise the host's
/// "VANTIX:class" errors "UndefinedClass", "NoSuchMethod" and "NoSuchProperty";
/// writing a property without a setter raises "SetProhibited". Exceptions of the
/// plug-in pass through unchanged.
class Driver {
public:
    /// `obj = Class(args...)`: a new host object of the class under construction
    /// in result slot 1, given to the class's constructor (the method named after
    /// its short name).
    static Value construct(std::string_view dottedClass, const std::vector<Value>& args = {});
    /// `obj.prop`: the getter's value, as a script value (scalars wrapped), given
    /// back to the getter's releaseValue afterwards.
    static Value get(const Value& object, std::string_view property);
    /// `obj.prop = value`.
    static void set(const Value& object, std::string_view property, const Value& value);
    /// `[r1, ...] = obj.method(args...)`: the object is argument 1. With a result
    /// count of 0 no result array is passed. Answers the filled result slots,
    /// up to the result count the method leaves.
    static std::vector<Value> call(const Value& object, std::string_view method, std::vector<Value> args = {},
                                   int resultCount = 1);
    /// `[r1, ...] = Class.method(args...)`.
    static std::vector<Value> callStatic(std::string_view dottedClass, std::string_view method,
                                         std::vector<Value> args = {}, int resultCount = 1);
    /// `clear obj`.
    static void release(Value& object) noexcept { Value().swap(object); }
};

}  // namespace xobs::script
