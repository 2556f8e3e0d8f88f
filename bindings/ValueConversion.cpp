#include "bindings/ValueConversion.hpp"

#include "host/xobs/Package.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/ki/Scripting.hpp"
#include "schema/errors/Messages.hpp"

#include <memory>
#include <mutex>
#include <string_view>

namespace qorv::vd::command::ki {

namespace {

constexpr std::string_view kStringScalar = "XobsFactoryString scalar";

/// Owns a host array until it is handed on.
struct ArrayDeleter {
    void operator()(hqArray* a) const noexcept { hqDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<hqArray, ArrayDeleter>;

[[noreturn]] void refuseValue() { rz::zero::reportException(rz0::messages::InvalidValue()); }

/// Announces a collection under `className`. A new binding takes one reference
/// to the collection's owner, so that the owner (and with it the collection)
/// outlives the host object; the collection's host class gives it back.
/// `bound` is the collection as the collection's host class takes it (a primitive
/// collection as AbstractPrimitiveCollection, a reference collection as
/// ReferenceCollection).
xobs::HostValue announceCollection(const rz::zero::AbstractOwnedCollection* collection, const void* bound,
                                   const char* className) {
    rz::zero::ki::installFrameworkClasses();
    bool isNew = false;
    hqArray* answer = xobs::factory::basic::BindingRegistry::announce(
        bound, xobs::internal::makeInterned(className), isNew);
    if (isNew && collection && collection->getOwner()) collection->getOwner()->addRef();
    return xobs::toHostValue(answer);
}

}  // namespace

namespace detail {

hqArray* enumerationToHost(const xobs::XOBInternedName& typeName, std::int32_t value) {
    const xobs::XOBClass* cls = xobs::XOBClass::getClass(typeName, nullptr);
    ArrayPtr values(hqCreateNumericMatrix(1, 1, hqInt32Class, 0));
    values->words()[0] = static_cast<std::uint32_t>(value);
    return omCreateBuiltinBasedArrayFromUnderlyingArray(cls ? cls->getInternedName() : typeName,
                                                        values.get());
}

std::int32_t enumerationFromHost(const hqArray* array, const char* typeName) {
    if (hostArrayElementCount(array) == 0) return 0;
    // Only an object of the enumeration's own class: a number, a text or a value
    // of another enumeration is no value of this one.
    if (!omIsXOBS(array) || !hqIsClass(array, typeName)) refuseValue();
    const hqArray* values = omGetUnderlyingArray(array);
    if (hostArrayElementCount(values) == 0 || values->classId() != hqInt32Class) refuseValue();
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(values->words()[0]));
}

const void* structureFromHost(const hqArray* array, const char* typeName) {
    if (hostArrayElementCount(array) == 0) refuseValue();
    xobs::XOBInterfacePtr object = omGetArrayElement(array, 0);
    const void* bound = object ? object->getBoundObject(xobs::internal::makeInterned(typeName)) : nullptr;
    if (!bound) refuseValue();
    // The structure belongs to the host object, which the array keeps alive.
    return bound;
}

void destroyHostArray(xobs::HostValue value) noexcept { hqDestroyArray(xobs::hostArrayOf(value)); }

}  // namespace detail

xobs::HostValue ValueConversion<std::u16string>::toHost(const std::u16string& v) {
    // Made with its length: a text read from the element goes to the script whole,
    // embedded NULs and unpaired surrogates included, so that a script that reads
    // a property and writes it back stores what was there.
    return xobs::toHostValue(hqCreateCharArray(v));
}

std::u16string ValueConversion<std::u16string>::fromHost(xobs::HostValue v) {
    return xobs::factory::extractString(xobs::hostArrayOf(v));
}

xobs::HostValue ValueConversion<boost::optional<core::EventScope>>::toHost(
    const boost::optional<core::EventScope>& v) {
    const std::string_view text = optionalTypeName<core::EventScope>();
    const xobs::XOBInternedName name =
        text.empty() ? xobs::XOBInternedName() : xobs::internal::makeInterned(std::string(text));
    if (v) return xobs::toHostValue(detail::enumerationToHost(name, static_cast<std::int32_t>(*v)));
    if (name.str() == kStringScalar) return xobs::toHostValue(hqCreateString(""));
    return xobs::toHostValue(omCreateXOBSEmpty(name));
}

boost::optional<core::EventScope> ValueConversion<boost::optional<core::EventScope>>::fromHost(
    xobs::HostValue v) {
    const hqArray* array = xobs::hostArrayOf(v);
    if (hostArrayElementCount(array) == 0) return boost::none;
    return static_cast<core::EventScope>(
        detail::enumerationFromHost(array, ScriptTypeName<core::EventScope>::get()));
}

xobs::HostValue ValueConversion<const rz::zero::AbstractPrimitiveCollection*>::toHost(
    const rz::zero::AbstractPrimitiveCollection* v) {
    const char* className = "rz.zero.PrimitiveSet";
    if (v && v->getKind() == rz::zero::AbstractPrimitiveCollection::SEQUENCE)
        className = "rz.zero.PrimitiveSequence";
    if (v && v->getKind() == rz::zero::AbstractPrimitiveCollection::ASSOCIATIVE)
        className = "rz.zero.PrimitiveAssociativeCollection";
    return announceCollection(v, v, className);
}

xobs::HostValue ValueConversion<const rz::zero::ReferenceCollection*>::toHost(
    const rz::zero::ReferenceCollection* v) {
    const char* className = "rz.zero.Set";
    if (const rz::zero::GenericCollectionInterface* g = v ? v->getGenericInterface() : nullptr) {
        if (g->isSequenceInterface())
            className = "rz.zero.Sequence";
        else if (g->isMapInterface())
            className = "rz.zero.Map";
        else if (g->isMultimapInterface())
            className = "rz.zero.Multimap";
    }
    return announceCollection(v, v, className);
}

}  // namespace qorv::vd::command::ki
