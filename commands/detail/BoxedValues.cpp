#include "commands/detail/BoxedValues.hpp"

#include "rz/ReflectiveDataType.hpp"
#include "rz/meta/Meta.hpp"
#include "schema/errors/Messages.hpp"

namespace qorv::vd::command::detail {

std::u16string typeNameOf(const rz::zero::Value& v) {
    const auto* t = v.getType().getImpl();
    return t ? t->getQualifiedName() : std::u16string();
}

}  // namespace qorv::vd::command::detail

namespace rz::zero {

namespace {

using qorv::vd::core::ConnectionSpec;
using qorv::vd::core::EventScope;
using qorv::vd::modelHierarchy::AnonymousBlockParams;
using qorv::vd::modelHierarchy::ModelBlockParams;
using qorv::vd::modelHierarchy::SubsystemParams;

// Type names, made once: a test compares handles and must not allocate.
const std::u16string kAnonymousBlockParams = u"qorv.vd.modelHierarchy.AnonymousBlockParams";
const std::u16string kBoolean = u"Boolean";
const std::u16string kConnectionSpec = u"qorv.vd.core.ConnectionSpec";
const std::u16string kEventScope = u"qorv.vd.core.EventScope";
const std::u16string kModelBlockParams = u"qorv.vd.modelHierarchy.ModelBlockParams";
const std::u16string kString = u"String";
const std::u16string kSubsystemParams = u"qorv.vd.modelHierarchy.SubsystemParams";
const std::u16string kUInteger64 = u"UInteger64";
const std::u16string kUUID = u"UUID";

[[noreturn]] void incompatible(const Value& v) {
    reportException(rz0::messages::CannotCastIncompatibleTypes(qorv::vd::command::detail::typeNameOf(v)));
}

/// The framework's cached handle of a primitive type, refilled when it tests false.
const meta::Type::Impl* primitive(meta::PrimitiveType& cache, const std::u16string& name) {
    return meta::internal::cachedPrimitiveType(cache, name).getImpl();
}

/// The registry's type of a qualified name, looked up on every test; a name the
/// registry does not know matches no value.
const meta::Type::Impl* named(const std::u16string& qualifiedName) {
    meta::Type t = meta::MetaRegistry::getInstance()->getType(qualifiedName);
    return t.getImpl();  // the registry keeps the type alive
}

bool sameType(const Value& v, const meta::Type::Impl* expected) {
    return expected && v.getType().getImpl() == expected;
}

/// A single value (count 1) of the expected type.
void checkSingle(const Value& v, const meta::Type::Impl* expected) {
    if (v.getCount() != 1 || !sameType(v, expected)) incompatible(v);
}

/// An empty or single value (count 0 or 1) of the expected type.
void checkOptional(const Value& v, const meta::Type::Impl* expected) {
    if (v.getCount() > 1 || !sameType(v, expected)) incompatible(v);
}

template <class T>
T payloadOr(const Value& v, T fallback) {
    return v.hasPayload() ? *static_cast<const T*>(v.getPayload()) : fallback;
}

/// A struct's value: a native payload is copied; a reflective one is converted
/// into the native struct first, which then goes through the same test.
template <class S>
S structValue(const Value& v) {
    v.checkCompatible<S>();
    if (!v.hasPayload()) return S{};
    if (!v.isReflective()) return *static_cast<const S*>(v.getPayload());
    ReflectiveDataType copy(*static_cast<const ReflectiveDataType*>(v.getPayload()));
    Value native = copy.toNonReflectiveDataTypeValue();
    if (native.isReflective()) incompatible(native);
    return native.getValue<S>();
}

}  // namespace

template <>
void Value::checkCompatible<std::uint64_t>() const {
    if (getCount() != 1) incompatible(*this);
    if (sameType(*this, primitive(meta::StandardTypes::uinteger64Meta, kUInteger64))) return;
    // Every enumeration is boxed as an unsigned 64-bit integer, so it reads as one.
    if (internal::isEnumType(getType())) return;
    incompatible(*this);
}

template <>
void Value::checkCompatible<boost::uuids::uuid>() const {
    checkSingle(*this, primitive(meta::StandardTypes::uuidMeta, kUUID));
}

template <>
void Value::checkCompatible<std::u16string>() const {
    checkSingle(*this, primitive(meta::StandardTypes::stringMeta, kString));
}

template <>
void Value::checkCompatible<bool>() const {
    checkSingle(*this, primitive(meta::StandardTypes::booleanMeta, kBoolean));
}

template <>
void Value::checkCompatible<boost::optional<boost::uuids::uuid>>() const {
    checkOptional(*this, primitive(meta::StandardTypes::uuidMeta, kUUID));
}

template <>
void Value::checkCompatible<ConnectionSpec>() const {
    checkSingle(*this, named(kConnectionSpec));
}

template <>
void Value::checkCompatible<EventScope>() const {
    checkSingle(*this, named(kEventScope));
}

template <>
void Value::checkCompatible<boost::optional<EventScope>>() const {
    checkOptional(*this, named(kEventScope));
}

template <>
void Value::checkCompatible<SubsystemParams>() const {
    checkSingle(*this, named(kSubsystemParams));
}

template <>
void Value::checkCompatible<ModelBlockParams>() const {
    checkSingle(*this, named(kModelBlockParams));
}

template <>
void Value::checkCompatible<AnonymousBlockParams>() const {
    checkSingle(*this, named(kAnonymousBlockParams));
}

template <>
boost::optional<boost::uuids::uuid> Value::getValue<boost::optional<boost::uuids::uuid>>() const {
    checkCompatible<boost::optional<boost::uuids::uuid>>();
    if (!hasPayload() || getCount() != 1) return boost::none;
    return *static_cast<const boost::uuids::uuid*>(getPayload());
}

template <>
ConnectionSpec Value::getValue<ConnectionSpec>() const {
    checkCompatible<ConnectionSpec>();
    return qorv::vd::command::detail::enumUnbox<ConnectionSpec>(payloadOr<std::uint64_t>(*this, 0));
}

template <>
EventScope Value::getValue<EventScope>() const {
    checkCompatible<EventScope>();
    return qorv::vd::command::detail::enumUnbox<EventScope>(payloadOr<std::uint64_t>(*this, 0));
}

template <>
boost::optional<EventScope> Value::getValue<boost::optional<EventScope>>() const {
    checkCompatible<boost::optional<EventScope>>();
    if (!hasPayload() || getCount() != 1) return boost::none;
    return qorv::vd::command::detail::enumUnbox<EventScope>(*static_cast<const std::uint64_t*>(getPayload()));
}

template <>
SubsystemParams Value::getValue<SubsystemParams>() const {
    return structValue<SubsystemParams>(*this);
}

template <>
ModelBlockParams Value::getValue<ModelBlockParams>() const {
    return structValue<ModelBlockParams>(*this);
}

template <>
AnonymousBlockParams Value::getValue<AnonymousBlockParams>() const {
    return structValue<AnonymousBlockParams>(*this);
}

}  // namespace rz::zero
