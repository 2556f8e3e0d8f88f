// What the framework leaves to the package that boxes primitive values: the
// type tests of the primitive payloads (the per-type functions of UUIDs are
// the library's own unit, which needs nothing beyond the framework). The
// platform tests box values of their own packages without any library on top
// of the framework, so they are that package here.
#include "rz/Error.hpp"
#include "rz/Value.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <string>

namespace rz::zero {

namespace {

using boost::uuids::uuid;

/// A single value (count 1) whose type the registry knows under `name`;
/// anything else raises CannotCastIncompatibleTypes with the value's type name.
void checkSingle(const Value& v, const char16_t* name, bool orEnumeration = false) {
    const meta::Type expected = meta::MetaRegistry::getInstance()->getType(name);
    const meta::Type::Impl* actual = v.getType().getImpl();
    if (v.getCount() == 1 && actual &&
        (actual == expected.getImpl() || (orEnumeration && internal::isEnumType(v.getType()))))
        return;
    detail::raise("CannotCastIncompatibleTypes", {actual ? actual->getQualifiedName() : std::u16string()});
}

}  // namespace

template <>
void Value::checkCompatible<std::uint64_t>() const {
    checkSingle(*this, u"UInteger64", true);
}
template <>
void Value::checkCompatible<uuid>() const {
    checkSingle(*this, u"UUID");
}
template <>
void Value::checkCompatible<std::u16string>() const {
    checkSingle(*this, u"String");
}
template <>
void Value::checkCompatible<bool>() const {
    checkSingle(*this, u"Boolean");
}

}  // namespace rz::zero
