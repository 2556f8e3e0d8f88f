// Boxed, typed values: a heap copy of the payload with four per-type functions
// (delete, clone, compare, hash). The value of a multi-valued property holds the
// property's meta data and a pointer to the live collection instead of a copy.
#pragma once

#include "rz/Hashers.hpp"
#include "rz/ModelElement.hpp"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>
#include <utility>

namespace rz::zero {

/// Multiplicity of a property or value: 0 optional, 1 single, 2 sequence.
enum class ValueFlags : std::int32_t { Optional = 0, Single = 1, Sequence = 2 };

/// Meta part of a boxed value.
class ValueMeta {
public:
    ValueMeta() = default;
    /// A single (count 1) or empty (count 0) value of `type`.
    ValueMeta(meta::Type type, std::uint32_t count)
        : m_type(std::move(type)), m_count(count), m_plain(true) {}
    /// The value of a multi-valued property: its type is the property's type.
    explicit ValueMeta(const meta::Property& property);
    // Inline, so that a moved-from meta part (all its handles empty) costs
    // nothing where a value is boxed and handed back.
    ~ValueMeta() = default;
    ValueMeta(const ValueMeta&) = default;
    ValueMeta(ValueMeta&&) noexcept = default;
    ValueMeta& operator=(const ValueMeta&) = default;
    ValueMeta& operator=(ValueMeta&&) noexcept = default;

    const meta::Type& getType() const noexcept { return m_type; }
    const meta::Type& getSecondType() const noexcept { return m_secondType; }
    const meta::Property& getProperty() const noexcept { return m_property; }
    std::uint32_t getCount() const noexcept { return m_count; }
    bool isCollection() const noexcept { return m_isCollection; }
    /// The payload is a ReflectiveDataType instead of the native value.
    bool isReflective() const noexcept { return m_reflective; }
    void setReflective(bool reflective) noexcept { m_reflective = reflective; }
    /// Set for values made from a type and a count (single and empty values).
    bool isPlain() const noexcept { return m_plain; }

private:
    meta::Type m_type;
    meta::Type m_secondType;
    meta::Property m_property;
    std::uint32_t m_count = 0;
    bool m_isCollection = false;
    bool m_reflective = false;
    bool m_plain = false;
};

class Value {
public:
    using Deleter = void (*)(void*);
    using Cloner = void* (*)(const void*);
    using Comparator = bool (*)(const void*, const void*);
    using Hasher = std::uint64_t (*)(const void*);

    Value() = default;
    /// Takes ownership of `payload`, which the functions manage.
    Value(ValueMeta meta, void* payload, Deleter d, Cloner c, Comparator cmp, Hasher h) noexcept
        : m_meta(std::move(meta)),
          m_payload(payload),
          m_deleter(d),
          m_cloner(c),
          m_comparator(cmp),
          m_hasher(h) {}
    /// A value of `type` that holds nothing (count 0, no payload, no functions).
    static Value emptyOf(meta::Type type) {
        return Value(ValueMeta(std::move(type), 0), nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    /// A value that refers to a collection it does not own.
    static Value ofCollection(const meta::Property& property, void* collection) {
        Value v;
        v.m_meta = ValueMeta(property);
        v.m_payload = collection;
        return v;
    }
    /// A single value of type `type` holding a heap copy of `v`.
    template <class T>
    static Value make(meta::Type type, const T& v) {
        return Value(ValueMeta(std::move(type), 1), new T(v), &genericDeleter<T>, &genericCloner<T>,
                     &genericComparator<T>, &genericHasher<T>);
    }
    /// A single value of `type` holding a heap copy of `v` with the per-type
    /// functions of T, built in place: one reference on the type, one block.
    template <class T, class Arg>
    static Value single(const meta::Type& type, Arg&& v) {
        return Value(SingleTag<T>{}, type, std::forward<Arg>(v));
    }

    Value(const Value& o)
        : m_meta(o.m_meta),
          m_payload(o.m_payload && o.m_cloner ? o.m_cloner(o.m_payload) : o.m_payload),
          m_deleter(o.m_deleter),
          m_cloner(o.m_cloner),
          m_comparator(o.m_comparator),
          m_hasher(o.m_hasher) {}
    Value(Value&& o) noexcept
        : m_meta(std::move(o.m_meta)),
          m_payload(std::exchange(o.m_payload, nullptr)),
          m_deleter(o.m_deleter),
          m_cloner(o.m_cloner),
          m_comparator(o.m_comparator),
          m_hasher(o.m_hasher) {}
    Value& operator=(Value o) noexcept {
        swap(o);
        return *this;
    }
    ~Value() {
        if (m_payload && m_deleter) m_deleter(m_payload);
    }
    void swap(Value& o) noexcept {
        std::swap(m_meta, o.m_meta);
        std::swap(m_payload, o.m_payload);
        std::swap(m_deleter, o.m_deleter);
        std::swap(m_cloner, o.m_cloner);
        std::swap(m_comparator, o.m_comparator);
        std::swap(m_hasher, o.m_hasher);
    }

    const ValueMeta& getMeta() const noexcept { return m_meta; }
    ValueMeta& getMeta() noexcept { return m_meta; }
    bool isReflective() const noexcept { return m_meta.isReflective(); }
    const meta::Type& getType() const noexcept { return m_meta.getType(); }
    std::uint32_t getCount() const noexcept { return m_meta.getCount(); }
    void* getPayload() const noexcept { return m_payload; }
    bool hasPayload() const noexcept { return m_payload != nullptr; }
    Deleter deleter() const noexcept { return m_deleter; }
    Cloner cloner() const noexcept { return m_cloner; }
    Comparator comparator() const noexcept { return m_comparator; }
    Hasher hasher() const noexcept { return m_hasher; }

    /// Equal when both hold no payload, or both compare equal by the comparator.
    bool equals(const Value& o) const {
        if (!m_payload || !o.m_payload) return m_payload == o.m_payload;
        return m_comparator && m_comparator == o.m_comparator && m_comparator(m_payload, o.m_payload);
    }
    std::uint64_t hash() const { return m_payload && m_hasher ? m_hasher(m_payload) : 0; }

    /// Raises CannotCastIncompatibleTypes unless the value holds a T. Defined for
    /// each T that can be boxed.
    template <class T>
    void checkCompatible() const;
    /// The held T after checkCompatible<T>; a value-initialised T without payload.
    template <class T>
    T getValue() const {
        checkCompatible<T>();
        return m_payload ? *static_cast<const T*>(m_payload) : T{};
    }

    template <class T>
    static void genericDeleter(void* p) {
        delete static_cast<T*>(p);
    }
    template <class T>
    static void* genericCloner(const void* p) {
        return p ? new T(*static_cast<const T*>(p)) : nullptr;
    }
    template <class T>
    static bool genericComparator(const void* a, const void* b) {
        if (!a || !b) return a == b;
        return *static_cast<const T*>(a) == *static_cast<const T*>(b);
    }
    template <class T>
    static std::uint64_t genericHasher(const void* p) {
        return services::hashers::RZ0Hasher<T, void>{}(*static_cast<const T*>(p));
    }

private:
    template <class T>
    struct SingleTag {};
    // The type's reference is taken before the payload is allocated; should the
    // allocation fail, the meta part gives it back.
    template <class T, class Arg>
    Value(SingleTag<T>, const meta::Type& type, Arg&& v)
        : m_meta(type, 1),
          m_payload(new T(std::forward<Arg>(v))),
          m_deleter(&genericDeleter<T>),
          m_cloner(&genericCloner<T>),
          m_comparator(&genericComparator<T>),
          m_hasher(&genericHasher<T>) {}

    ValueMeta m_meta;
    void* m_payload = nullptr;
    Deleter m_deleter = nullptr;
    Cloner m_cloner = nullptr;
    Comparator m_comparator = nullptr;
    void* m_reserved = nullptr;
    Hasher m_hasher = nullptr;
};

// One instance of the per-type functions of the framework's primitive payloads
// other than UUIDs (below), in the framework's library: a value's functions are
// compared by identity (in equals), so every library that boxes such a value
// must use the same ones.
#define RZ_VALUE_FUNCTIONS_EXTERN(T)                                                                      \
    extern template __attribute__((visibility("default"))) void Value::genericDeleter<T>(void*);          \
    extern template __attribute__((visibility("default"))) void* Value::genericCloner<T>(const void*);    \
    extern template __attribute__((visibility("default"))) bool Value::genericComparator<T>(const void*,  \
                                                                                            const void*); \
    extern template __attribute__((visibility("default"))) std::uint64_t Value::genericHasher<T>(const void*);
#define RZ_VALUE_FUNCTIONS_INSTANTIATE(T)                                \
    template void Value::genericDeleter<T>(void*);                       \
    template void* Value::genericCloner<T>(const void*);                 \
    template bool Value::genericComparator<T>(const void*, const void*); \
    template std::uint64_t Value::genericHasher<T>(const void*);
RZ_VALUE_FUNCTIONS_EXTERN(std::uint64_t)
RZ_VALUE_FUNCTIONS_EXTERN(std::int32_t)
RZ_VALUE_FUNCTIONS_EXTERN(std::uint8_t)
RZ_VALUE_FUNCTIONS_EXTERN(bool)
RZ_VALUE_FUNCTIONS_EXTERN(std::u16string)

// The type tests of the framework's primitive types and of the optional UUID
// are defined by the package that boxes values of them (a value's type is tested
// against handles that package's schema relies on, and a mismatch is reported
// with that package's message), so they are only declared here.
#define RZ_PACKAGE_DEFINED __attribute__((visibility("default")))
template <>
RZ_PACKAGE_DEFINED void Value::checkCompatible<std::uint64_t>() const;
template <>
RZ_PACKAGE_DEFINED void Value::checkCompatible<boost::uuids::uuid>() const;
template <>
RZ_PACKAGE_DEFINED void Value::checkCompatible<std::u16string>() const;
template <>
RZ_PACKAGE_DEFINED void Value::checkCompatible<bool>() const;
template <>
RZ_PACKAGE_DEFINED void Value::checkCompatible<boost::optional<boost::uuids::uuid>>() const;
/// An engaged optional for a single value, an empty one for an empty value.
template <>
RZ_PACKAGE_DEFINED boost::optional<boost::uuids::uuid> Value::getValue<boost::optional<boost::uuids::uuid>>()
    const;
// The per-type functions of UUID values, defined once by the package that holds
// UUID sequences: a value compares equal only to one with the same comparator,
// and a library built with hidden symbols would otherwise carry its own copy.
template <>
RZ_PACKAGE_DEFINED void Value::genericDeleter<boost::uuids::uuid>(void* p);
template <>
RZ_PACKAGE_DEFINED void* Value::genericCloner<boost::uuids::uuid>(const void* p);
template <>
RZ_PACKAGE_DEFINED bool Value::genericComparator<boost::uuids::uuid>(const void* a, const void* b);
template <>
RZ_PACKAGE_DEFINED std::uint64_t Value::genericHasher<boost::uuids::uuid>(const void* p);
#undef RZ_PACKAGE_DEFINED

}  // namespace rz::zero
