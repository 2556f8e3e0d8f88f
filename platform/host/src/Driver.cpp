/*
 * Drives host classes by name, much as a script would: it constructs objects, reads and writes
 * properties and calls methods. A call finds the host object in the given array, looks up its
 * class, then the member, and passes raw arrays to the member's invoke, getter or setter. Value
 * owns the arrays on the way in and out and converts between C++ numbers and the 64-bit words that
 * hold them. Failed look-ups and conversions end in throwHostError with a key naming the cause.
 */
#include "host/script/Driver.hpp"

#include "host/xobs/Factory.hpp"
#include "host/xobs/Package.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace xobs::script {

namespace {

using factory::impl::throwHostError;

hqArray* numeric(int classId, std::uint64_t word) {
    hqArray* a = hqCreateNumericMatrix(1, 1, classId, 0);
    a->words()[0] = word;
    return a;
}

// The look-up also defines the class if that has not happened yet, so its methods and properties
// can be searched afterwards.
XOBClass* classNamed(std::string_view dotted) {
    XOBClass* cls = XOBClass::getClass(internal::makeInterned(std::string(dotted)), nullptr);
    if (!cls) throwHostError("UndefinedClass");
    return cls;
}

// Works on the array's first object only; an empty object array or one that holds no objects
// raises InvalidHandle.
XOBInterface* self(const Value& object) {
    XOBInterface* host = object.object(0);
    if (!host) throwHostError("InvalidHandle");
    return host;
}

// An empty class name is refused here, before it reaches the registry.
XOBClass* classOf(XOBInterface* host) {
    if (host->getClassName().empty()) throwHostError("UndefinedClass");
    return classNamed(host->getClassName().str());
}

XOBPropInfo* property(XOBInterface* host, std::string_view name) {
    XOBPropInfo* p = classOf(host)->findProperty(std::string(name));
    if (!p) throwHostError("NoSuchProperty");
    return p;
}

// Calls a method with room for resultCount results and adopts what it leaves there. A negative
// count is treated as zero slots, and with no slots the method receives a null pointer.
std::vector<Value> invoke(XOBMethodInfo* method, std::vector<hqArray*> arguments, int resultCount) {
    std::vector<hqArray*> slots(static_cast<std::size_t>(std::max(resultCount, 0)), nullptr);
    std::int32_t count = resultCount;
    auto collect = [&] {
        std::vector<Value> out;
        for (hqArray* a : slots) out.emplace_back(a);
        return out;
    };
    try {
        method->invoke(nullptr, count, slots.empty() ? nullptr : slots.data(),
                       static_cast<std::int32_t>(arguments.size()), arguments.data());
    } catch (...) {
        // Adopts and at once drops the results stored before the exception, so they are not
        // leaked.
        collect();
        throw;
    }
    std::vector<Value> out = collect();
    // The method may lower count to say how many results it produced: with two slots and a count
    // of 1, only the first is returned. A count above the number of slots adds nothing.
    out.resize(std::min(out.size(), static_cast<std::size_t>(std::max(count, 0))));
    return out;
}

// The pointers are borrowed, so args must outlive the call that uses them.
std::vector<hqArray*> raw(const std::vector<Value>& args) {
    std::vector<hqArray*> out;
    out.reserve(args.size());
    for (const Value& v : args) out.push_back(v.get());
    return out;
}

}  // namespace

Value Value::text(std::u16string_view text) { return Value(hqCreateCharArray(text)); }
Value Value::number(double value) {
    return Value(numeric(hqDoubleClass, std::bit_cast<std::uint64_t>(value)));
}
Value Value::uint64(std::uint64_t value) { return Value(numeric(hqUInt64Class, value)); }
Value Value::int32(std::int32_t value) {
    // Goes through uint32 so the upper half of the word stays zero: -1 is stored as 0xFFFFFFFF,
    // and the readers below narrow it back to int32.
    return Value(numeric(hqInt32Class, static_cast<std::uint32_t>(value)));
}
Value Value::logical(bool value) { return Value(numeric(hqLogicalClass, value ? 1 : 0)); }
Value Value::empty() { return Value(hqCreateNumericMatrix(0, 0, hqDoubleClass, 0)); }

Value Value::structure(std::vector<std::pair<std::string, Value>> fields) {
    Value s(hqCreateStructMatrix(1, 1, {}));
    // setField takes ownership of each released array. A name given twice keeps the later value.
    for (auto& [name, value] : fields) s.get()->setField(0, name, value.release());
    return s;
}

std::u16string Value::toText() const { return factory::extractString(m_array); }

// Accepts only values that are exact non-negative integers: 3.0 gives 3, while 2.5, -1 and an
// empty array raise InvalidNumericValue.
std::uint64_t Value::toUInt64() const {
    if (!m_array || m_array->words().empty()) throwHostError("InvalidNumericValue");
    const std::uint64_t w = m_array->words()[0];
    switch (m_array->classId()) {
        case hqDoubleClass: {
            const double d = std::bit_cast<double>(w);
            // The first test is negated so that NaN, for which no comparison holds, is rejected
            // too. The upper limit is 2 to the 64th, the first double that no longer fits.
            if (!(d >= 0) || d != std::floor(d) || d >= 18446744073709551616.0)
                throwHostError("InvalidNumericValue");
            return static_cast<std::uint64_t>(d);
        }
        case hqInt32Class: {
            const auto i = static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
            if (i < 0) throwHostError("InvalidNumericValue");
            return static_cast<std::uint64_t>(i);
        }
        case hqUInt64Class:
        case hqLogicalClass:
            return w;
        default:
            throwHostError("InvalidNumericValue");
    }
}

// Reads int32 with its sign and cuts the fraction from a double, so 2.7 gives 2 where toUInt64
// would throw. Other classes go through toUInt64.
std::int64_t Value::toInt64() const {
    if (m_array && m_array->classId() == hqInt32Class && !m_array->words().empty())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m_array->words()[0]));
    if (m_array && m_array->classId() == hqDoubleClass && !m_array->words().empty())
        return static_cast<std::int64_t>(std::bit_cast<double>(m_array->words()[0]));
    return static_cast<std::int64_t>(toUInt64());
}

double Value::toNumber() const {
    if (m_array && m_array->classId() == hqDoubleClass && !m_array->words().empty())
        return std::bit_cast<double>(m_array->words()[0]);
    return static_cast<double>(toInt64());
}

// Follows toUInt64's rules, so 2.0 is true but 0.5 and -1 raise an error instead of counting as
// true.
bool Value::toBool() const { return toUInt64() != 0; }

Value Driver::construct(std::string_view dottedClass, const std::vector<Value>& args) {
    XOBClass* cls = classNamed(dottedClass);
    // The constructor is the method that bears the class's own short name.
    XOBMethodInfo* constructor = cls->findMethod(cls->getInfo()->getName());
    if (!constructor) throwHostError("NoSuchMethod");
    XOBInterfacePtr host = XOBInterfacePtr::adopt(XOBInterface::create(cls->getInternedName()));
    std::vector<hqArray*> slots{omCreateXOBSScalar(host.get())};
    // Leaves the array as the holder of the host object, which result then owns, so a throwing
    // constructor ends both.
    host.reset();
    Value result(slots[0]);
    std::int32_t count = 1;
    std::vector<hqArray*> arguments = raw(args);
    constructor->invoke(nullptr, count, slots.data(), static_cast<std::int32_t>(arguments.size()),
                        arguments.data());
    return result;
}

Value Driver::get(const Value& object, std::string_view name) {
    XOBInterface* host = self(object);
    factory::impl::Getter* getter = property(host, name)->getGetter();
    if (!getter) throwHostError("GetProhibited");
    const std::string_view type = getter->getTypeName();
    const HostValue value = getter->get(host);
    Value out;
    if (type == "uint64 scalar") {
        out = Value::uint64(value);
    } else if (type == "logical scalar") {
        out = Value::logical(value != 0);
    } else {
        // Duplicated before releaseValue, because the getter may free its array there and the
        // result has to outlive it.
        out = Value(hqDuplicateArray(hostArrayOf(value)));
    }
    getter->releaseValue(host, value);
    return out;
}

// The setter's type name decides the form of the value: the two scalar types are converted and
// passed by value, and anything else is passed as the array itself, which the caller's Value still
// owns.
void Driver::set(const Value& object, std::string_view name, const Value& value) {
    XOBInterface* host = self(object);
    factory::impl::Setter* setter = property(host, name)->getSetter();
    if (!setter) throwHostError("SetProhibited");
    const std::string_view type = setter->getTypeName();
    if (type == "uint64 scalar") {
        setter->set(host, value.toUInt64());
    } else if (type == "logical scalar") {
        setter->set(host, value.toBool() ? 1 : 0);
    } else {
        setter->set(host, toHostValue(value.get()));
    }
}

std::vector<Value> Driver::call(const Value& object, std::string_view method, std::vector<Value> args,
                                int resultCount) {
    XOBInterface* host = self(object);
    XOBMethodInfo* m = classOf(host)->findMethod(std::string(method));
    if (!m || m->isStatic()) throwHostError("NoSuchMethod");
    // The object goes first in the argument list, ahead of the caller's arguments. Static methods
    // are refused here, as they take no object.
    std::vector<hqArray*> arguments{object.get()};
    for (const Value& v : args) arguments.push_back(v.get());
    return invoke(m, std::move(arguments), resultCount);
}

std::vector<Value> Driver::callStatic(std::string_view dottedClass, std::string_view method,
                                      std::vector<Value> args, int resultCount) {
    XOBMethodInfo* m = classNamed(dottedClass)->findMethod(std::string(method));
    if (!m || !m->isStatic()) throwHostError("NoSuchMethod");
    return invoke(m, raw(args), resultCount);
}

}  // namespace xobs::script
