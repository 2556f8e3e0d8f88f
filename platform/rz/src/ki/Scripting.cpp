#include "rz/ki/Scripting.hpp"

#include "foundation/i18n.hpp"
#include "host/xobs/BindingRegistry.hpp"
#include "host/xobs/ClassInfo.hpp"
#include "host/xobs/Package.hpp"
#include "rz/Error.hpp"
#include "rz/Model.hpp"
#include "rz/ReferenceCollection.hpp"
#include "rz/UuidText.hpp"
#include "rz/meta/Meta.hpp"

#include <boost/uuid/uuid_hash.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace rz::zero::ki {

namespace {

using xobs::factory::basic::BindingRegistry;

[[noreturn]] void invalidValue() { rz::zero::detail::raise("InvalidValue"); }

/// Information of a framework scripting class: `release` gives back what a
/// binding of one of its host objects holds.
class FrameworkClassInfo final : public xobs::factory::XobsFactoryClassInfo {
public:
    using Release = void (*)(void* bound) noexcept;
    // The scripting name is the part after the last dot: "rz.zero.Map" gives "Map". A name without
    // a dot is kept whole, since npos + 1 wraps to 0.
    FrameworkClassInfo(const std::string& dotted, Release release)
        : XobsFactoryClassInfo(dotted.substr(dotted.rfind('.') + 1), dotted), m_release(release) {}

    void initializeClass(xobs::XOBClass*) override {}
    int reservedQuery1() const override { return 0; }
    void destroyInstance(xobs::XOBInterface*, void* bound) override {
        // The bound pointer is untyped, so the release function must be the one for the kind of
        // object this class binds. It runs just when the registry confirms the removal, so one
        // binding is released once.
        if (bound && BindingRegistry::remove(bound)) m_release(bound);
    }
    bool reservedQuery3() const override { return true; }

private:
    Release m_release;
};

void releaseModel(void* bound) noexcept { static_cast<Model::Impl*>(bound)->removeRef(); }
void releaseMetaClass(void* bound) noexcept { static_cast<meta::Class::Impl*>(bound)->removeRef(); }
// A collection isn't counted itself; its binding holds the owning element, so that is what gets
// released. A collection without an owner has nothing to give back.
void releasePrimitiveOwner(void* bound) noexcept {
    if (ModelElement::Impl* owner = static_cast<const AbstractPrimitiveCollection*>(bound)->getOwner())
        owner->removeRef();
}
void releaseReferenceOwner(void* bound) noexcept {
    if (ModelElement::Impl* owner = static_cast<const ReferenceCollection*>(bound)->getOwner())
        owner->removeRef();
}

// --- initial values ---------------------------------------------------------------

std::uint64_t unsignedOf(const hqArray* a) {
    if (!a || a->elementCount() != 1) invalidValue();
    // A scalar without stored words counts as 0.
    const std::uint64_t w = a->words().empty() ? 0 : a->words()[0];
    switch (a->classId()) {
        case hqDoubleClass: {
            const double d = std::bit_cast<double>(w);
            // Writing the test as !(d >= 0) also refuses NaN. The bound is 2^64, the first double
            // that no longer fits, and must be checked before the cast, which is undefined beyond
            // it. So 3.0 gives 3, while 2.5 and -1.0 raise.
            if (!(d >= 0) || d != std::floor(d) || d >= 18446744073709551616.0) invalidValue();
            return static_cast<std::uint64_t>(d);
        }
        case hqInt32Class: {
            // Just the low 32 bits hold the number: 0xFFFFFFFF reads as -1 and is refused rather
            // than taken as 4294967295.
            const auto i = static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
            if (i < 0) invalidValue();
            return static_cast<std::uint64_t>(i);
        }
        case hqUInt64Class:
        case hqLogicalClass:
            return w;
        default:
            invalidValue();
    }
}

bool isNumber(const hqArray* a) noexcept {
    if (!a || a->elementCount() != 1 || a->words().empty()) return false;
    const int id = a->classId();
    return id == hqDoubleClass || id == hqInt32Class || id == hqUInt64Class || id == hqLogicalClass;
}

/// The integer that a number holds exactly; none for a double that is not whole
/// or lies beyond 64 bits, and for a uint64 beyond the signed range.
boost::optional<std::int64_t> exactIntegerOf(const hqArray* a) noexcept {
    const std::uint64_t w = a->words()[0];
    switch (a->classId()) {
        case hqDoubleClass: {
            const double d = std::bit_cast<double>(w);
            if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0) || d != std::floor(d))
                return boost::none;
            return static_cast<std::int64_t>(d);
        }
        case hqInt32Class:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
        case hqUInt64Class:
            if (w > static_cast<std::uint64_t>(INT64_MAX)) return boost::none;
            return static_cast<std::int64_t>(w);
        default:
            return static_cast<std::int64_t>(w != 0);
    }
}

/// A number as the script gave it, for a refusal's message.
std::u16string numberText(const hqArray* a) {
    char buffer[64];
    const std::uint64_t w = a->words()[0];
    std::to_chars_result r{};
    if (a->classId() == hqDoubleClass)
        r = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<double>(w));
    else if (a->classId() == hqUInt64Class)
        r = std::to_chars(buffer, buffer + sizeof buffer, w);
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, *exactIntegerOf(a));
    return std::u16string(buffer, r.ptr);
}

/// The value of the literal of an enumeration that a script's value names: the
/// literal's name, an object of the enumeration's class, or a number. The whole
/// value is compared with the literals' values, so a number past 32 bits, or an
/// object over a value that no literal has, names none: "InvalidEnumerationValue"
/// with the enumeration's name and the value. A value of any other kind is
/// "InvalidValue".
std::uint64_t enumerationValueOf(const meta::Type& type, const hqArray* a) {
    auto* e = static_cast<meta::EnumerationType::Impl*>(type.getImpl());
    const auto checked = [e](const hqArray* number) {
        const boost::optional<std::int64_t> v = exactIntegerOf(number);
        for (const auto& literal : e->literals())
            if (v && literal.second == *v) return static_cast<std::uint64_t>(static_cast<std::uint32_t>(*v));
        rz::zero::detail::raise("InvalidEnumerationValue", {e->getQualifiedName(), numberText(number)});
    };
    if (a && a->classId() == hqCharClass) {
        if (auto v = e->valueOf(a->chars())) return static_cast<std::uint32_t>(*v);
        invalidValue();
    }
    if (omIsXOBS(a)) {
        const hqArray* values = omGetUnderlyingArray(a);
        const std::u16string typeName = type.getImpl()->getQualifiedName();
        if (!values || values->classId() != hqInt32Class || values->words().empty() ||
            a->className() != fl::i18n::ustring_to_utf8(typeName))
            invalidValue();
        return checked(values);
    }
    if (!isNumber(a)) invalidValue();
    return checked(a);
}

// A UUID value for a builder, which only reads it: the package that holds UUID
// values defines the functions values compare by, and the framework does not
// depend on it.
void deleteUuid(void* p) { delete static_cast<boost::uuids::uuid*>(p); }
void* cloneUuid(const void* p) {
    return p ? new boost::uuids::uuid(*static_cast<const boost::uuids::uuid*>(p)) : nullptr;
}
// Two null pointers compare equal, and null differs from any UUID.
bool compareUuids(const void* a, const void* b) {
    return a && b ? *static_cast<const boost::uuids::uuid*>(a) == *static_cast<const boost::uuids::uuid*>(b)
                  : a == b;
}
std::uint64_t hashUuid(const void* p) {
    return boost::hash<boost::uuids::uuid>()(*static_cast<const boost::uuids::uuid*>(p));
}

// The Value owns a heap copy of the UUID, and the four functions passed along are how it deletes,
// copies, compares and hashes it.
Value boxedUuid(const meta::Type& type, const boost::uuids::uuid& uuid) {
    return Value(ValueMeta(type, 1), new boost::uuids::uuid(uuid), &deleteUuid, &cloneUuid, &compareUuids,
                 &hashUuid);
}

/// The value of `field` for property `p`, boxed as the builder takes it.
Value boxed(const meta::Property& p, const hqArray* field) {
    const meta::Property::Impl* pi = p.getImpl();
    const meta::Type& type = pi->getType();
    if (!type.getImpl()) invalidValue();
    const std::u16string& typeName = type.getImpl()->getQualifiedName();
    const bool empty = !field || field->elementCount() == 0;
    // Has to come before the type tests, which would refuse an empty field. An empty field for a
    // property that isn't optional goes on to them.
    if (empty && pi->getMultiplicity() == ValueFlags::Optional) return Value::emptyOf(type);
    if (typeName == u"UUID") {
        auto uuid = detail::extractUuid(field);
        if (!uuid) invalidValue();
        return boxedUuid(type, *uuid);
    }
    // Placed after the UUID case, so a multi-valued UUID property still takes one UUID; a
    // multi-valued property of another type is refused.
    if (pi->isMultiValued()) invalidValue();
    if (typeName == u"UInteger64") return Value::make<std::uint64_t>(type, unsignedOf(field));
    // Any nonzero number counts as true, so 2 is accepted as well as a logical value.
    if (typeName == u"Boolean") return Value::make<bool>(type, unsignedOf(field) != 0);
    if (typeName == u"String") {
        if (!field || field->classId() != hqCharClass) invalidValue();
        return Value::make(type, field->chars());
    }
    // Enumeration values are boxed as 64-bit unsigned integers, not as a type of their own.
    if (rz::zero::internal::isEnumType(type))
        return Value::make<std::uint64_t>(type, enumerationValueOf(type, field));
    invalidValue();
}

// Widening the name character by character is exact for ASCII. An unknown name gives an empty
// property, which the caller turns into an error.
meta::Property propertyNamed(const meta::Class& cls, const std::string& name) {
    const std::u16string wide(name.begin(), name.end());
    for (const meta::Property& p : cls.getImpl()->getAllProperties())
        if (p.getImpl()->getName() == wide) return p;
    return {};
}

}  // namespace

// The pointer refers to the string held by the class, so it is usable no longer than that string.
// A class without a scripting name gives null, not an empty text.
const char* scriptingClassName(const meta::Class& cls) noexcept {
    if (!cls.getImpl()) return nullptr;
    const std::string& name = cls.getImpl()->getScriptingClassName();
    return name.empty() ? nullptr : name.c_str();
}

xobs::XOBInternedName internedScriptingClassName(const meta::Class& cls) {
    const char* name = scriptingClassName(cls);
    return name ? xobs::internal::makeInterned(name) : xobs::XOBInternedName();
}

void installFrameworkClasses() {
    static std::once_flag once;
    // Later calls return at once, and concurrent first calls wait for the one that installs. If an
    // installation raises, the next call tries again.
    std::call_once(once, [] {
        const auto install = [](const meta::Class& cls, FrameworkClassInfo::Release release) {
            xobs::installShippedClassInfo(
                cls.getImpl()->getScriptingClassName(),
                std::make_unique<FrameworkClassInfo>(cls.getImpl()->getScriptingClassName(), release));
        };
        // Models and classes carry their own count, so each gets its own release function; the
        // collection classes below release their owner.
        install(Model::metaClass(), &releaseModel);
        install(meta::Class::metaClass(), &releaseMetaClass);
        for (const char* name :
             {"rz.zero.PrimitiveSequence", "rz.zero.PrimitiveAssociativeCollection", "rz.zero.PrimitiveSet"})
            xobs::installShippedClassInfo(name,
                                          std::make_unique<FrameworkClassInfo>(name, &releasePrimitiveOwner));
        for (const char* name : {"rz.zero.Sequence", "rz.zero.Map", "rz.zero.Multimap", "rz.zero.Set"})
            xobs::installShippedClassInfo(name,
                                          std::make_unique<FrameworkClassInfo>(name, &releaseReferenceOwner));
    });
}

hqArray* announceModel(const Model& model) {
    // The class information must be in place before a model is bound, because it is what later
    // releases the binding.
    installFrameworkClasses();
    const xobs::XOBInternedName name = internedScriptingClassName(Model::metaClass());
    bool isNew = false;
    hqArray* array = BindingRegistry::announce(model.getImpl(), name, isNew);
    // One reference belongs to the binding, not to each announcement: announcing a model twice
    // adds one, which releaseModel gives back.
    if (isNew) model.getImpl()->addRef();
    return array;
}

namespace detail {

// Anything but a character array holding a UUID's exact text gives none; the caller decides
// whether that is an error.
boost::optional<boost::uuids::uuid> extractUuid(const hqArray* array) noexcept {
    if (!array || array->classId() != hqCharClass) return boost::none;
    return parseUuidText(std::u16string_view(array->chars()));
}

// The index picks one element of the array, so an array of structures yields one builder per call.
// The two accepted forms are a structure, converted field by field, and a host object, whose
// values are copied.
std::unique_ptr<ModelElement::Builder> createBuilderFromStruct(const hqArray* init, std::size_t index,
                                                               const Model& model, const meta::Class& cls) {
    if (!cls.getImpl() || !init || index >= init->elementCount()) invalidValue();
    if (init->classId() == hqStructClass) {
        // Every field is converted before the builder is made, so a refused
        // structure leaves nothing behind.
        std::vector<std::pair<meta::Property, Value>> values;
        for (const std::string& name : init->fieldNames()) {
            meta::Property p = propertyNamed(cls, name);
            if (!p) invalidValue();
            values.emplace_back(p, boxed(p, init->field(index, name)));
        }
        std::unique_ptr<ModelElement::Builder> builder = cls.getImpl()->instantiateBuilder(model);
        for (const auto& [p, v] : values) builder->setOrAdd(p, v);
        return builder;
    }
    if (init->classId() == hqObjectClass) {
        xobs::XOBInterface* host = init->object(index);
        // The class must match by exact name; an object of a subclass is refused.
        if (!host || host->getClassName().str() != cls.getImpl()->getScriptingClassName()) invalidValue();
        auto* bound = static_cast<ModelElement::Impl*>(host->getBoundObject(host->getClassName()));
        std::unique_ptr<ModelElement::Builder> builder = cls.getImpl()->instantiateBuilder(model);
        // A host object with nothing bound to it yields a builder with no values set.
        if (bound) {
            const auto& tag = ModelElement::Impl::ReflectionPrivateTag::PUBLIC_ACCESS;
            for (const meta::Property& p : cls.getImpl()->getAllProperties())
                if (!p.getImpl()->isMultiValued() && bound->hasPropertyValue(p, tag))
                    builder->setOrAdd(p, bound->getPropertyValue(p, tag));
        }
        return builder;
    }
    invalidValue();
}

}  // namespace detail
}  // namespace rz::zero::ki
